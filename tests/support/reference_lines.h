// The lines of a text file read byte by byte, exactly as doc/formats.md
// states it: a line ends at CR, LF or CR LF, ^Z ends the text, a line keeps
// its first 255 characters. The program's block reader is held to this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "strings/short_string.h"

namespace norvel::testing {

inline std::vector<ShortString> ReferenceReadLines(std::string_view bytes) {
  std::vector<ShortString> lines;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < bytes.size() ? bytes[k] : -1; };
  while (i < bytes.size() && at(i) != 26) {
    ShortString line;
    for (; i < bytes.size() && at(i) != '\r' && at(i) != '\n' && at(i) != 26; ++i) {
      line.Push(static_cast<std::uint8_t>(bytes[i]));  // past 255: dropped
    }
    if (at(i) == '\r' || at(i) == '\n') {
      bool cr = at(i) == '\r';
      ++i;
      if (cr && at(i) == '\n') ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace norvel::testing
