// A stand-in for the program's own file: image bytes with no block behind
// them, and the stored form of a settings text, for the block tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/config_block.h"
#include "config/config_string.h"

namespace norvel::testing {

inline const std::string kImage = std::string(
                                      "\x7f"
                                      "ELF fake image ",
                                      15) +
                                  std::string(300, '\0');

inline std::array<std::uint8_t, kConfigDataSize> Storage(const std::string& text) {
  return ConfigText(text).ToStorage();
}

}  // namespace norvel::testing
