#include "strings/words.h"

#include <cstddef>
#include <string_view>
#include "strings/byte_scan.h"

namespace norvel {
namespace {

constexpr std::uint8_t kBlank = ' ';

// Both return the 1-based position of the first byte that ends the stretch,
// or size + 1 when the stretch reaches the end.
std::size_t SkipBlanks(const ShortString& s, std::size_t pos) {
  while (pos <= s.size() && s.at_position(pos) == kBlank) ++pos;
  return pos;
}
std::size_t SkipWord(const ShortString& s, std::size_t pos) {
  while (pos <= s.size() && s.at_position(pos) != kBlank) ++pos;
  return pos;
}

// Start of word n (n >= 1), or 0 when s has fewer words.
std::size_t WordStart(const ShortString& s, std::uint8_t n) {
  std::size_t pos = 1;
  for (;;) {
    pos = SkipBlanks(s, pos);
    if (pos > s.size()) return 0;
    if (--n == 0) return pos;
    pos = SkipWord(s, pos);
  }
}

}  // namespace

std::uint8_t WordCount(const ShortString& s) {
  return static_cast<std::uint8_t>(CountWords(s.data(), s.data() + s.size(), kBlank));
}

ShortString ExtractWord(const ShortString& s, std::uint8_t n) {
  if (n == 0) return {};
  // Called for several words of every record: a block scan, not a byte loop.
  const char* end = s.data() + s.size();
  const char* word = FindWordStart(s.data(), end, n, kBlank);
  if (word == nullptr) return {};
  const char* stop = FindByte(word, end, kBlank);
  return ShortString(std::string_view(word, static_cast<std::size_t>(stop - word)));
}

ShortString ExtractWords(const ShortString& s, std::uint8_t first, std::uint8_t count) {
  if (first == 0) first = 1;
  std::size_t start = WordStart(s, first);
  if (start == 0 || count == 0) return {};
  std::size_t end = SkipWord(s, start);  // one past the last word taken
  for (std::uint8_t taken = 1; taken < count; ++taken) {
    std::size_t next = SkipBlanks(s, end);
    if (next > s.size()) break;
    end = SkipWord(s, next);
  }
  return ShortString(s.view().substr(start - 1, end - start));
}

ShortString NormalizeBlanks(const ShortString& s, std::uint8_t gap) {
  ShortString out;
  std::size_t length = 0;
  bool gap_pending = false;  // the gap after the last word, not yet written
  std::size_t pos = SkipBlanks(s, 1);
  while (pos <= s.size()) {
    std::size_t end = SkipWord(s, pos);
    std::size_t word_length = end - pos;
    std::size_t with_gap = length + (gap_pending ? gap : 0);
    if (with_gap + word_length > ShortString::kCapacity) break;
    if (gap_pending) {
      for (std::uint8_t i = 0; i < gap; ++i) out.Push(kBlank);
    }
    out.Append(s.view().substr(pos - 1, word_length));
    length = with_gap + word_length;
    if (length + gap > ShortString::kCapacity) break;
    gap_pending = true;
    pos = SkipBlanks(s, end);
  }
  return out;
}

}  // namespace norvel
