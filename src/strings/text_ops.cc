#include "strings/text_ops.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include "strings/byte_scan.h"
#include "strings/swar.h"

namespace norvel {
namespace {

std::size_t StartOf(std::uint8_t index) { return index == 0 ? 1 : index; }

std::string_view Slice(const ShortString& s, std::size_t from, std::size_t to) {
  // 1-based, inclusive; empty when from > to.
  if (from > to) return {};
  return s.view().substr(from - 1, to - from + 1);
}

// The rest of a pattern after its anchor is usually a byte or two: a loop
// is cheaper than a call.
bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 8) return std::memcmp(a, b, n) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::uint8_t MapCase(std::uint8_t c, std::uint8_t first, std::uint8_t last) {
  return (c >= first && c <= last) ? static_cast<std::uint8_t>(c ^ 0x20) : c;
}

}  // namespace

ShortString SubStr(const ShortString& s, std::uint8_t index, std::uint8_t count) {
  if (index > s.size() || count == 0) return {};
  std::size_t p = StartOf(index);
  std::size_t last = p + count - 1;
  if (last > s.size()) last = s.size();
  return ShortString(Slice(s, p, last));
}

ShortString CutStr(const ShortString& s, std::uint8_t index, std::uint8_t count) {
  std::size_t p = StartOf(index);
  if (p > s.size()) return s;
  ShortString out(Slice(s, 1, p - 1));
  if (p + count <= s.size()) out.Append(Slice(s, p + count, s.size()));
  return out;
}

ShortString InsertStr(const ShortString& ins, const ShortString& s, std::uint8_t index,
                      std::uint8_t fill) {
  std::size_t p = StartOf(index);
  if (p <= s.size()) {
    ShortString out(Slice(s, 1, p - 1));
    out.Append(ins.view());
    out.Append(Slice(s, p, s.size()));
    return out;
  }
  ShortString out(s);
  for (std::size_t i = s.size() + 1; i < p; ++i) out.Push(fill);
  out.Append(ins.view());
  return out;
}

std::uint8_t PosFrom(const ShortString& pattern, const ShortString& s, std::uint8_t start) {
  std::size_t p = StartOf(start);
  std::size_t n = pattern.size();
  if (s.empty() || n == 0 || p > s.size()) return 0;
  const char* text = s.data();
  std::size_t length = s.size();
  char anchor = pattern.data()[0];
  std::size_t q = p - 1;  // 0-based from here on
  for (;;) {
    const char* hit = FindByte(text + q, text + length, static_cast<std::uint8_t>(anchor));
    if (hit == text + length) return 0;
    q = static_cast<std::size_t>(hit - text);
    if (length - q < n) return 0;
    if (SameBytes(text + q + 1, pattern.data() + 1, n - 1)) {
      return static_cast<std::uint8_t>(q + 1);
    }
    ++q;
    if (q >= length) return 0;
  }
}

std::uint8_t LastPos(const ShortString& pattern, const ShortString& s, std::uint8_t limit) {
  std::size_t n = pattern.size();
  if (s.empty() || n == 0) return 0;
  std::size_t end = (limit >= 1 && limit <= s.size()) ? limit : s.size();
  const char* text = s.data();
  int anchor = static_cast<unsigned char>(pattern.data()[n - 1]);
  std::size_t searched = end;  // characters 1..searched are still candidates
  while (searched > 0) {
    const char* hit = FindLastByte(text, text + searched, static_cast<std::uint8_t>(anchor));
    if (hit == nullptr) return 0;
    std::size_t r = static_cast<std::size_t>(hit - text) + 1;
    if (r - 1 < n - 1) return 0;
    if (SameBytes(text + r - n, pattern.data(), n - 1)) {
      return static_cast<std::uint8_t>(r - n + 1);
    }
    searched = r - 1;
  }
  return 0;
}

ShortString PadRight(const ShortString& s, std::uint8_t width, std::uint8_t fill) {
  ShortString out(s.view().substr(0, width < s.size() ? width : s.size()));
  while (out.size() < width) out.Push(fill);
  return out;
}

ShortString PadLeft(const ShortString& s, std::uint8_t width, std::uint8_t fill) {
  if (s.size() >= width) return ShortString(s.view().substr(s.size() - width));
  ShortString out;
  for (std::size_t i = s.size(); i < width; ++i) out.Push(fill);
  out.Append(s.view());
  return out;
}

namespace {

ShortString MapAllCase(const ShortString& s, std::uint8_t first, std::uint8_t last) {
  ShortString out(s);
  const std::size_t n = out.size();  // read once: the writes below may alias it
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  for (std::size_t i = 0; i < n; ++i) p[i] = MapCase(p[i], first, last);
  return out;
}

// n bytes of `from` into `to`, A to Z made small.
void LowerCopy(char* to, const char* from, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen at a time: a byte in A..Z gets the 0x20 bit. Shifted so that
  // A..Z become the lowest signed bytes (-128 to -103), one signed compare
  // picks them out.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
  const __m128i above_z = _mm_set1_epi8(static_cast<char>(0x80 + 26));
  const __m128i bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i upper = _mm_cmpgt_epi8(above_z, _mm_add_epi8(v, shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(v, _mm_and_si128(upper, bit)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, from + i, 8);
    w = swar::Lower(w);
    std::memcpy(to + i, &w, 8);
  }
  for (; i < n; ++i) {
    to[i] = static_cast<char>(MapCase(static_cast<std::uint8_t>(from[i]), 'A', 'Z'));
  }
}

}  // namespace

ShortString LowerStr(const ShortString& s) {
  ShortString out(s);
  LowerCopy(out.data(), s.data(), s.size());
  return out;
}

ShortString UpperStr(const ShortString& s) { return MapAllCase(s, 'a', 'z'); }

ShortString Replicate(const ShortString& s, std::uint8_t n) {
  ShortString out;
  if (s.empty()) return out;
  for (std::uint8_t i = 0; i < n && out.size() + s.size() <= ShortString::kCapacity; ++i)
    out.Append(s.view());
  return out;
}

ShortString TranslateChars(const ShortString& s, const ShortString& from, const ShortString& to) {
  ShortString out(s);
  if (from.size() == 1 && to.size() >= 1) {
    // The common case, one pair: no table needed.
    // The length is read once: writes through p could alias it otherwise.
    const char f = from.data()[0], t = to.data()[0];
    const std::size_t n = out.size();
    char* p = out.data();
    for (std::size_t i = 0; i < n; ++i) p[i] = p[i] == f ? t : p[i];
    return out;
  }
  // One table for all pairs; walking `from` backwards lets the first
  // occurrence of a character win, and looking up the original byte means
  // a replacement is never translated again.
  std::array<std::uint8_t, 256> table;
  for (std::size_t c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(c);
  std::size_t pairs = from.size() < to.size() ? from.size() : to.size();
  for (std::size_t i = from.size(); i >= 1; --i) {
    // Characters beyond the end of `to` map to themselves, but still
    // shadow later occurrences of the same character.
    table[from.at_position(i)] = i <= pairs ? to.at_position(i) : from.at_position(i);
  }
  for (std::size_t i = 1; i <= out.size(); ++i) out.set_at_position(i, table[out.at_position(i)]);
  return out;
}

std::uint8_t ScanChars(const ShortString& s, const ShortString& set, std::uint8_t mode,
                       std::uint8_t start) {
  std::size_t p = StartOf(start);
  if (set.empty() || s.empty() || p > s.size()) return 0;
  std::array<bool, 256> member{};
  for (std::size_t i = 1; i <= set.size(); ++i) member[set.at_position(i)] = true;
  bool want_member = (mode == 'M' || mode == 'm');
  for (std::size_t q = p; q <= s.size(); ++q) {
    if (member[s.at_position(q)] == want_member) return static_cast<std::uint8_t>(q);
  }
  return 0;
}

ShortString TrimChar(const ShortString& s, std::uint8_t mode, std::uint8_t c) {
  bool left = mode != 'T' && mode != 't';
  bool right = mode != 'L' && mode != 'l';
  std::size_t first = 1;
  std::size_t last = s.size();
  if (left) {
    while (first <= last && s.at_position(first) == c) ++first;
  }
  if (right) {
    while (last >= first && s.at_position(last) == c) --last;
  }
  return ShortString(Slice(s, first, last));
}

ShortString LongToStr(std::int32_t value) {
  char digits[12];
  std::size_t n = 0;
  // Work on the magnitude as unsigned so that the smallest value is fine.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  ShortString out;
  if (value < 0) out.Push('-');
  while (n > 0) out.Push(static_cast<std::uint8_t>(digits[--n]));
  return out;
}

std::int16_t DigitValue(const ShortString& s) {
  // Unsigned 16-bit arithmetic wraps by definition; the bit pattern is the
  // signed two's-complement result.
  std::uint16_t v = 0;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    v = static_cast<std::uint16_t>(v * 10u + static_cast<std::uint16_t>(s.at_position(i) - 48));
  }
  return static_cast<std::int16_t>(v);
}

ShortString Plural(std::int16_t n, const ShortString& word) {
  ShortString out(word);
  if (n != 1) out.Push('s');
  return out;
}

}  // namespace norvel
