// Finding bytes in short runs, sixteen (SSE2) or eight (elsewhere) bytes at
// a time. The runs the program scans (a line, the words of a record) are
// too short for memchr's call to pay off, and a byte loop is slow.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvel {

namespace scan_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of `word` that equals `c`, and of no other.
inline std::uint64_t Matches(std::uint64_t word, std::uint8_t c) {
  std::uint64_t x = word ^ (kOnes * c);
  return ~(((x & kLows) + kLows) | x | kLows);
}

// One bit per byte of the next block at p (bit k: byte k equals one of
// a, b, c), and the block's length.
#if defined(__SSE2__)
constexpr int kBlock = 16;
inline unsigned BlockMask(const char* p, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a))),
                              _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#else
constexpr int kBlock = 8;
inline unsigned BlockMask(const char* p, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  std::uint64_t high = Matches(word, a) | Matches(word, b) | Matches(word, c);
  unsigned mask = 0;  // gather the high bits, byte k to bit k
  for (int k = 0; k < 8; ++k) mask |= static_cast<unsigned>((high >> (8 * k + 7)) & 1) << k;
  return mask;
}
#endif

}  // namespace scan_detail

// The first of up to three byte values in [p, end), or end. Pass the same
// value more than once for fewer.
inline const char* FindFirstOf(const char* p, const char* end, std::uint8_t a, std::uint8_t b,
                               std::uint8_t c) {
  while (end - p >= scan_detail::kBlock) {
    unsigned mask = scan_detail::BlockMask(p, a, b, c);
    if (mask != 0) return p + std::countr_zero(mask);
    p += scan_detail::kBlock;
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

// The last `c` in [p, end), or null: the same blocks, from the end.
inline const char* FindLastByte(const char* p, const char* end, std::uint8_t c) {
  while (end - p >= scan_detail::kBlock) {
    const char* block = end - scan_detail::kBlock;
    unsigned mask = scan_detail::BlockMask(block, c, c, c);
    if (mask != 0) return block + (31 - std::countl_zero(mask));
    end = block;
  }
  while (end > p) {
    if (static_cast<std::uint8_t>(*--end) == c) return end;
  }
  return nullptr;
}

// The starts of words of [p, end), words being runs of bytes other than
// `a` and `b`: for each of the `count` word numbers in `numbers` (rising,
// from 1), the start of that word, or null when there are fewer words. A
// start is a non-blank byte right after a blank or at the very beginning.
inline void FindWordStarts(const char* p, const char* end, std::uint8_t a, std::uint8_t b,
                           const unsigned* numbers, const char** starts_out, int count) {
  int wanted = 0;
  unsigned word = 0;  // words passed so far
  const char* block = p;
  unsigned previous_blank = 1;  // the place before the first byte counts as blank
  for (int i = 0; i < count; ++i) starts_out[i] = nullptr;
  while (end - block >= scan_detail::kBlock && wanted < count) {
    unsigned blanks = scan_detail::BlockMask(block, a, b, b);
    unsigned starts =
        ~blanks & ((blanks << 1) | previous_blank) & ((1u << scan_detail::kBlock) - 1);
    for (; starts != 0 && wanted < count; starts &= starts - 1) {
      if (++word == numbers[wanted]) starts_out[wanted++] = block + std::countr_zero(starts);
    }
    previous_blank = (blanks >> (scan_detail::kBlock - 1)) & 1;
    block += scan_detail::kBlock;
  }
  for (; block < end && wanted < count; ++block) {
    auto c = static_cast<std::uint8_t>(*block);
    bool is_blank = c == a || c == b;
    if (!is_blank && previous_blank != 0 && ++word == numbers[wanted]) starts_out[wanted++] = block;
    previous_blank = is_blank ? 1 : 0;
  }
}

// The start of word n (n >= 1) of [p, end), words being runs of bytes
// other than `blank`; null when there are fewer words.
inline const char* FindWordStart(const char* p, const char* end, unsigned n, std::uint8_t blank) {
  const char* start;
  FindWordStarts(p, end, blank, blank, &n, &start, 1);
  return start;
}

}  // namespace norvel
