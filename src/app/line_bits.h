// The bits of one line's bytes, 64 * N at a time from its first byte,
// cut from the byte masks of its groups; and the few operations the
// conversion does on them. Everything is inlined: N is 1, 2 or 4, and the
// loops over the words unroll into straight code.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "strings/byte_masks.h"
#include "strings/byte_scan.h"

namespace norvel::line_bits {

// 64 * N bits of one kind of byte, from the first byte of a line on: two
// words hold the head of a usual record, four any line (255 characters).
template <int N>
struct Bits {
  std::uint64_t w[static_cast<std::size_t>(N)];
};

// The groups a Window<N> reads: the one its start falls in, and N after it
// (the bits of a start inside a group reach into the next).
template <int N>
constexpr std::size_t kWindowGroups = static_cast<std::size_t>(N) + 1;

template <int N>
[[gnu::always_inline]] inline Bits<N> Window(const ByteMasks* groups, std::size_t start,
                                             std::uint64_t ByteMasks::*kind) {
  const ByteMasks* g = groups + start / kGroupSize;
  auto b = static_cast<unsigned>(start % kGroupSize);
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = (g[j].*kind >> b) | ((g[j + 1].*kind << 1) << (63 - b));
  return out;
}

// Bits 0 to n - 1 (n from 0 to 64 * N).
template <int N>
[[gnu::always_inline]] inline Bits<N> Below(unsigned n) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) {
    int r = static_cast<int>(n) - 64 * j;
    out.w[j] = r <= 0 ? 0 : r >= 64 ? ~0ull : ~0ull >> (64 - r);
  }
  return out;
}

template <int N>
[[gnu::always_inline]] inline Bits<N> operator&(const Bits<N>& a, const Bits<N>& b) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = a.w[j] & b.w[j];
  return out;
}
template <int N>
[[gnu::always_inline]] inline Bits<N> operator|(const Bits<N>& a, const Bits<N>& b) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = a.w[j] | b.w[j];
  return out;
}
template <int N>
[[gnu::always_inline]] inline Bits<N> operator~(const Bits<N>& a) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = ~a.w[j];
  return out;
}

// Every bit one place up: bit i tells of the byte before i.
template <int N>
[[gnu::always_inline]] inline Bits<N> Up(const Bits<N>& a) {
  Bits<N> out;
  out.w[0] = a.w[0] << 1;
  for (int j = 1; j < N; ++j) out.w[j] = (a.w[j] << 1) | (a.w[j - 1] >> 63);
  return out;
}

// The first set bit, 64 * N for none.
template <int N>
[[gnu::always_inline]] inline unsigned First(const Bits<N>& a) {
  unsigned r = 64 * N;
  for (int j = N - 1; j >= 0; --j)
    r = a.w[j] != 0 ? static_cast<unsigned>(64 * j + std::countr_zero(a.w[j])) : r;
  return r;
}

// The first set bit at or after `from` (0 to 64 * N), 64 * N for none.
template <int N>
[[gnu::always_inline]] inline unsigned FirstFrom(const Bits<N>& a, unsigned from) {
  return First(a & ~Below<N>(from));
}

// The last set bit, -1 for none.
template <int N>
[[gnu::always_inline]] inline int Last(const Bits<N>& a) {
  int r = -1;
  for (int j = 0; j < N; ++j) r = a.w[j] != 0 ? 64 * j + 63 - std::countl_zero(a.w[j]) : r;
  return r;
}

// Clears the lowest set bit.
template <int N>
[[gnu::always_inline]] inline void DropFirst(Bits<N>& a) {
  bool below_clear = true;
  for (int j = 0; j < N; ++j) {
    std::uint64_t v = a.w[j];
    a.w[j] = below_clear ? v & (v - 1) : v;
    below_clear = below_clear && v == 0;
  }
}

// The bits of the bytes that start a word: WordStartBits over N words,
// the place before the first byte counting as blank. Written with Up, as
// the ends are, so that the two share their shifts.
template <int N>
[[gnu::always_inline]] inline Bits<N> WordStarts(const Bits<N>& others, const Bits<N>& blanks) {
  return others & (Up(blanks) | Bits<N>{{1}});
}

}  // namespace norvel::line_bits
