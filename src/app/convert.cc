#include "app/convert.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "strings/byte_scan.h"
#include "strings/text_ops.h"

namespace norvel {
namespace {

// The longest lines, with their CR LF: the name column and a description;
// a name, two tabs, the details, eight tabs and a directory.
constexpr std::size_t kImportLineMax = 13 + 255 + 2;
constexpr std::size_t kIndexLineMax = 255 + 2 + 255 + 8 + 255 + 2;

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
  // One pass over the record, writing both lines in place. The steps are
  // those of the rules: the name after the first ">", the description after
  // the last comma-quote pair, words 2, 5 and 7 of the line with its commas
  // read as blanks.
  const char* const text = line.data();
  const int length = static_cast<int>(line.size());
  const char* const stop = text + length;

  // The name starts three characters after the first ">" (closing quote,
  // comma, opening quote) and ends at the next double quote.
  const char* greater = FindByte(text, stop, '>');
  const int name_start = (greater == stop ? 0 : static_cast<int>(greater - text) + 1) + 4;
  const char* name = text;
  int name_length = 0;
  if (name_start <= length) {
    name = text + name_start - 1;
    name_length = static_cast<int>(FindByte(name, stop, '"') - name);
  }

  // The description follows the last comma-quote pair; the line's last
  // character is its closing quote. Positions in int: c + 2 may pass 255.
  int c = 0;  // the pair's position, 0 when there is none
  for (const char* quote = stop; (quote = FindLastByte(text, quote, '"')) != nullptr;) {
    if (quote > text && quote[-1] == ',') {
      c = static_cast<int>(quote - text);
      break;
    }
  }
  const char* description = " ";
  int description_length = 1;
  if (c != 0) {
    description = text + c + 1;  // position c + 2
    description_length = length - c - 2;  // up to, not including, the last character
    if (description_length < 0) description_length = 0;
  }

  if (import != nullptr) {
    // The name in 13 columns, cut or filled with blanks, then the description.
    char* out = import->Claim(kImportLineMax);
    int shown = name_length < 13 ? name_length : 13;
    std::memcpy(out, name, static_cast<std::size_t>(shown));
    std::memset(out + shown, ' ', static_cast<std::size_t>(13 - shown));
    std::memcpy(out + 13, description, static_cast<std::size_t>(description_length));
    char* end = out + 13 + description_length;
    *end++ = '\r';
    *end++ = '\n';
    import->Commit(static_cast<std::size_t>(end - out));
  }
  if (index == nullptr) return;

  static const unsigned kWords[3] = {2, 5, 7};  // directory, size, date
  const char* starts[3];
  FindWordStarts(text, stop, ' ', ',', kWords, starts, 3);
  auto word = [&](int i) {
    if (starts[i] == nullptr) return std::string_view(stop, 0);  // never a null pointer
    const char* end = FindFirstOf(starts[i], stop, ' ', ',', ',');
    return std::string_view(starts[i], static_cast<std::size_t>(end - starts[i]));
  };
  std::string_view directory = word(0);
  const std::string_view size = word(1);
  const std::string_view date = word(2);
  while (!directory.empty() && directory.front() == '"') directory.remove_prefix(1);
  while (!directory.empty() && directory.back() == '"') directory.remove_suffix(1);

  char* const out = index->Claim(kIndexLineMax);
  char* o = out;
  LowerCopy(o, name, static_cast<std::size_t>(name_length));
  o += name_length;
  *o++ = '\t';
  if (name_length < 8) *o++ = '\t';
  // The size right-aligned in 7 columns (its last 7 characters when
  // longer), a blank, the date left-aligned in 7 (its first 7).
  if (size.size() >= 7) {
    std::memcpy(o, size.data() + size.size() - 7, 7);
  } else {
    std::memset(o, ' ', 7 - size.size());
    std::memcpy(o + 7 - size.size(), size.data(), size.size());
  }
  o += 7;
  *o++ = ' ';
  std::size_t date_shown = date.size() < 7 ? date.size() : 7;
  std::memcpy(o, date.data(), date_shown);
  std::memset(o + date_shown, ' ', 7 - date_shown);
  o += 7;
  // The details (size, date, description) are cut to 255 characters.
  int details_description = description_length < 255 - 15 ? description_length : 255 - 15;
  std::memcpy(o, description, static_cast<std::size_t>(details_description));
  o += details_description;
  int tabs = TabCount(15 + details_description);
  std::memset(o, '\t', static_cast<std::size_t>(tabs));
  o += tabs;
  std::memcpy(o, directory.data(), directory.size());
  o += directory.size();
  *o++ = '\r';
  *o++ = '\n';
  index->Commit(static_cast<std::size_t>(o - out));
}

}  // namespace norvel
