// The conversion of one record written step by step with the string
// toolkit, exactly as doc/formats.md states it. The program's ConvertRecord does
// the same work in one pass; tests and the fuzzer hold it to this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/convert.h"
#include "strings/short_string.h"
#include "strings/text_ops.h"
#include "strings/words.h"

namespace norvel::testing {

struct ReferenceLines {
  std::string import, index;  // without the line end
};

inline ReferenceLines ReferenceConvert(const ShortString& line) {
  // Positions worked out in int, so that nothing wraps around at 255.
  auto span = [](const ShortString& s, int from, int to) {
    if (from < 1) from = 1;
    if (to > static_cast<int>(s.size())) to = static_cast<int>(s.size());
    if (from > to) return ShortString();
    return SubStr(s, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to - from + 1));
  };
  const int length = static_cast<int>(line.size());
  int p = PosFrom(">", line, 1);
  ShortString rest = span(line, p + 4, length);
  int q = PosFrom("\"", rest, 1);
  ShortString file_name = q == 0 ? rest : span(rest, 1, q - 1);
  int c = LastPos(",\"", line, 0);
  ShortString description = c == 0 ? ShortString(" ") : span(line, c + 2, length - 1);

  ReferenceLines out;
  out.import = PadRight(file_name, 13, ' ').str() + description.str();

  ShortString blanked = TranslateChars(line, ",", " ");
  ShortString low_name = LowerStr(file_name);
  ShortString details = PadLeft(ExtractWord(blanked, 5), 7, ' ');
  details.Push(' ');
  details.Append(PadRight(ExtractWord(blanked, 7), 7, ' '));
  details.Append(description);
  ShortString directory = TrimChar(ExtractWord(blanked, 2), 'B', '"');
  out.index =
      low_name.str() + std::string(low_name.size() < 8 ? 2 : 1, '\t') + details.str() +
      std::string(static_cast<std::size_t>(TabCount(static_cast<int>(details.size()))), '\t') +
      directory.str();
  return out;
}

}  // namespace norvel::testing
