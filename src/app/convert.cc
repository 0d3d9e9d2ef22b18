#include "app/convert.h"

#include <cstdint>

#include "strings/text_ops.h"
#include "strings/words.h"

namespace norvel {
namespace {

constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t";  // the most TabCount gives

// The characters of s from `from` to `to` (1-based, inclusive), computed
// in plain int so that no position wraps around at 255.
ShortString Span(const ShortString& s, int from, int to) {
  if (from < 1) from = 1;
  if (to > static_cast<int>(s.size())) to = static_cast<int>(s.size());
  if (from > to) return {};
  return ShortString(s.view().substr(static_cast<std::size_t>(from - 1),
                                     static_cast<std::size_t>(to - from + 1)));
}

}  // namespace

void WriteIndexHeader(LineSink& index) {
  index.Write("                              Simtel20 IBM Software");
  index.EndLine();
  index.EndLine();
  index.Write("Name            Size    Date   Description / Directory");
  index.EndLine();
  index.Write("------------    ------- ------ ----------------------------------------------");
  index.EndLine();
}

int TabCount(int detail_length) {
  // Signed 16-bit, division toward zero, remainder with the dividend's sign.
  auto r = static_cast<std::int16_t>(80 - (detail_length + 16));
  int tabs = r / 8 + 2;
  if (r % 8 == 0) --tabs;
  return tabs < 0 ? 1 : tabs;
}

void ConvertRecord(const ShortString& line, LineSink* import, LineSink* index) {
  const int length = static_cast<int>(line.size());

  // The name starts three characters after the first ">" (closing quote,
  // comma, opening quote) and ends at the next double quote.
  int p = PosFrom(">", line, 1);
  ShortString rest = Span(line, p + 4, length);
  int q = PosFrom("\"", rest, 1);
  ShortString file_name = q == 0 ? rest : Span(rest, 1, q - 1);

  // The description follows the last comma-quote pair; the line's last
  // character is its closing quote.
  int c = LastPos(",\"", line, 0);
  ShortString description = c == 0 ? ShortString(" ") : Span(line, c + 2, length - 1);

  if (import != nullptr) {
    import->Write(PadRight(file_name, 13, ' '));
    import->Write(description);
    import->EndLine();
  }
  if (index == nullptr) return;

  ShortString blanked = TranslateChars(line, ",", " ");
  ShortString low_name = LowerStr(file_name);
  ShortString details = PadLeft(ExtractWord(blanked, 5), 7, ' ');
  details.Push(' ');
  details.Append(PadRight(ExtractWord(blanked, 7), 7, ' '));
  details.Append(description);
  ShortString directory = TrimChar(ExtractWord(blanked, 2), 'B', '"');

  index->Write(low_name);
  index->Write(kTabs.substr(0, low_name.size() < 8 ? 2 : 1));
  index->Write(details);
  index->Write(kTabs.substr(0, static_cast<std::size_t>(TabCount(static_cast<int>(details.size())))));
  index->Write(directory);
  index->EndLine();
}

}  // namespace norvel
