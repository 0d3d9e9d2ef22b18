#include "app/convert.h"

#include <cstdint>

#include "strings/text_ops.h"
#include "strings/words.h"

namespace norvel {
namespace {

constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t";  // the most TabCount gives
constexpr std::string_view kBlankColumn = "             ";   // the import name column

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
  static const ShortString kGreater(">"), kQuote("\""), kCommaQuote(",\""), kComma(","),
      kBlank(" ");
  const int length = static_cast<int>(line.size());
  const std::string_view text = line.view();

  // The name starts three characters after the first ">" (closing quote,
  // comma, opening quote) and ends at the next double quote.
  const int name_start = PosFrom(kGreater, line, 1) + 4;
  std::string_view file_name;
  if (name_start <= length) {
    int q = PosFrom(kQuote, line, static_cast<std::uint8_t>(name_start));
    int name_end = q == 0 ? length + 1 : q;
    file_name = text.substr(static_cast<std::size_t>(name_start - 1),
                            static_cast<std::size_t>(name_end - name_start));
  }

  // The description follows the last comma-quote pair; the line's last
  // character is its closing quote.
  const int c = LastPos(kCommaQuote, line, 0);
  std::string_view description = " ";
  if (c != 0) {
    int from = c + 2, to = length - 1;  // in int: c + 2 may pass 255
    description = from <= to ? text.substr(static_cast<std::size_t>(from - 1),
                                           static_cast<std::size_t>(to - from + 1))
                             : std::string_view();
  }

  if (import != nullptr) {
    import->Write(file_name.substr(0, 13));
    if (file_name.size() < 13) import->Write(kBlankColumn.substr(0, 13 - file_name.size()));
    import->Write(description);
    import->EndLine();
  }
  if (index == nullptr) return;

  const ShortString blanked = TranslateChars(line, kComma, kBlank);
  const ShortString low_name = LowerStr(ShortString(file_name));
  ShortString details = PadLeft(ExtractWord(blanked, 5), 7, ' ');
  details.Push(' ');
  details.Append(PadRight(ExtractWord(blanked, 7), 7, ' '));
  details.Append(description);
  const ShortString directory = TrimChar(ExtractWord(blanked, 2), 'B', '"');

  index->Write(low_name);
  index->Write(kTabs.substr(0, low_name.size() < 8 ? 2 : 1));
  index->Write(details);
  index->Write(kTabs.substr(0, static_cast<std::size_t>(TabCount(static_cast<int>(details.size())))));
  index->Write(directory);
  index->EndLine();
}

}  // namespace norvel
