// Finding bytes in short stretches, sixteen (SSE2) or eight (elsewhere)
// bytes at a time. The stretches the program scans (a line, the words of a
// record) are too short for memchr's call to pay off, and a byte loop is
// slow.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "strings/swar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvel {

namespace scan_detail {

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
  std::uint64_t high = swar::Matches(word, a) | swar::Matches(word, b) | swar::Matches(word, c);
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

// The bytes that start a word, as bits: a start is a non-blank right
// after a blank. `others` are the bits of the bytes that are no blank
// (those of the blanks inverted, or fewer), `blank_before` (0 or 1) tells
// whether the byte before bit 0 counts as blank; before a text's first
// byte it does.
[[gnu::always_inline]] inline std::uint64_t WordStartBits(std::uint64_t others,
                                                          std::uint64_t blanks,
                                                          std::uint64_t blank_before) {
  return others & ((blanks << 1) | blank_before);
}

// Calls visit(block, starts) for each block of [p, end) in turn, `starts`
// holding one bit per byte of the block that starts a word, words being
// stretches of bytes other than `a` and `b`; stops when visit returns false. The
// last, shorter block is scanned from a copy filled up with blanks.
template <typename Visit>
inline void ForEachWordStart(const char* p, const char* end, std::uint8_t a, std::uint8_t b,
                             Visit visit) {
  constexpr unsigned kBlockBits = (1u << scan_detail::kBlock) - 1;
  std::uint64_t blank_before = 1;
  const char* block = p;
  for (; end - block >= scan_detail::kBlock; block += scan_detail::kBlock) {
    unsigned blanks = scan_detail::BlockMask(block, a, b, b);
    auto starts = static_cast<unsigned>(WordStartBits(~blanks, blanks, blank_before)) & kBlockBits;
    if (!visit(block, starts)) return;
    blank_before = (blanks >> (scan_detail::kBlock - 1)) & 1;
  }
  if (block == end) return;
  char rest[scan_detail::kBlock];
  std::memset(rest, a, sizeof rest);
  std::memcpy(rest, block, static_cast<std::size_t>(end - block));
  unsigned blanks = scan_detail::BlockMask(rest, a, b, b);
  visit(block, static_cast<unsigned>(WordStartBits(~blanks, blanks, blank_before)) & kBlockBits);
}

// The starts of words of [p, end), words being stretches of bytes other than
// `a` and `b`: for each of the `count` word numbers in `numbers` (rising,
// from 1), the start of that word, or null when there are fewer words.
inline void FindWordStarts(const char* p, const char* end, std::uint8_t a, std::uint8_t b,
                           const unsigned* numbers, const char** starts_out, int count) {
  for (int i = 0; i < count; ++i) starts_out[i] = nullptr;
  int wanted = 0;
  unsigned word = 0;  // words passed so far
  if (count == 0) return;
  ForEachWordStart(p, end, a, b, [&](const char* block, unsigned starts) {
    for (; starts != 0 && wanted < count; starts &= starts - 1) {
      if (++word == numbers[wanted]) starts_out[wanted++] = block + std::countr_zero(starts);
    }
    return wanted < count;
  });
}

// The number of words of [p, end), words being stretches of bytes other than
// `blank`.
inline std::size_t CountWords(const char* p, const char* end, std::uint8_t blank) {
  std::size_t words = 0;
  ForEachWordStart(p, end, blank, blank, [&words](const char*, unsigned starts) {
    words += static_cast<std::size_t>(std::popcount(starts));
    return true;
  });
  return words;
}

// The start of word n (n >= 1) of [p, end), words being stretches of bytes
// other than `blank`; null when there are fewer words.
inline const char* FindWordStart(const char* p, const char* end, unsigned n, std::uint8_t blank) {
  const char* start;
  FindWordStarts(p, end, blank, blank, &n, &start, 1);
  return start;
}

}  // namespace norvel
