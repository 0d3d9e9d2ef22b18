// One key out of a set, for yes/no questions and one-letter choices.
#pragma once

#include <cstdint>

#include "platform/terminal/console.h"
#include "strings/short_string.h"

namespace norvel {

// Waits for a byte in `allowed` (either case unless exact_case); returns
// it, in upper case unless exact_case. Nothing is echoed; other bytes are
// dropped. Each byte counts on its own, so an extended key's scan code is
// tested like a character. An empty set takes the first byte.
std::uint8_t ChooseKey(Console& console, const ShortString& allowed, bool exact_case);

}  // namespace norvel
