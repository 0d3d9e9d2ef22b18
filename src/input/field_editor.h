// Single-line field editors: insert and overwrite modes, cursor keys, a
// list of acceptable characters. The field starts at the cursor; the text
// is edited in the caller's variable.
#pragma once

#include <cstdint>

#include "input/keys.h"
#include "platform/terminal/console.h"
#include "strings/short_string.h"

namespace norvel {

// True when Enter ended the edit, false for Esc; the text is left as edited
// either way. Empty `allowed` means every character from blank to tilde.
bool EditField(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
               std::uint8_t width);
// The same editor with Up bringing back the text as it was before the
// last clearing key, and with the cursor shapes of the two modes swapped.
bool EditText(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
              std::uint8_t width);

}  // namespace norvel
