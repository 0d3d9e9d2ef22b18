// Whether a program file ends with a settings block: a question only the
// tests and tools ask (the program reads the block, or appends one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/config_block.h"

namespace norvel::testing {

// True when the file ends with a block of n data bytes.
inline bool ConfigBlockPresent(std::string_view exe_path, std::int16_t n) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(n));
  return ReadConfigBlock(exe_path, data.data(), n);
}

}  // namespace norvel::testing
