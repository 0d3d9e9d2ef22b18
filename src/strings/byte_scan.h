// Finding a byte in a short run, eight bytes at a time. The runs the
// program scans (a word of a record, one line) are too short for memchr's
// call to pay off, and too long for a byte loop to be cheap.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace norvel {

namespace scan_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// A high bit set in each byte of `word` that equals `c` (exact for the
// lowest such byte, which is all the callers use).
inline std::uint64_t Matches(std::uint64_t word, std::uint8_t c) {
  std::uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace scan_detail

// The first of up to three byte values in [p, end), or end. Pass the same
// value more than once for fewer.
inline const char* FindFirstOf(const char* p, const char* end, std::uint8_t a, std::uint8_t b,
                               std::uint8_t c) {
  static_assert(std::endian::native == std::endian::little, "the lowest byte comes first");
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::uint64_t hits = scan_detail::Matches(word, a) | scan_detail::Matches(word, b) |
                         scan_detail::Matches(word, c);
    if (hits != 0) return p + (std::countr_zero(hits) >> 3);
    p += 8;
  }
  while (p < end && static_cast<std::uint8_t>(*p) != a && static_cast<std::uint8_t>(*p) != b &&
         static_cast<std::uint8_t>(*p) != c) {
    ++p;
  }
  return p;
}

inline const char* FindByte(const char* p, const char* end, std::uint8_t c) {
  return FindFirstOf(p, end, c, c, c);
}

}  // namespace norvel
