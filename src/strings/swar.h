// Eight bytes at a time in one 64-bit word, on any machine: per byte tests
// and case changes built from adds that cannot carry into the next byte.
#pragma once

#include <cstdint>

namespace norvel::swar {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of each byte of `word` that equals `c`, and of no other:
// a byte is zero after the XOR exactly when it matched, and only a zero
// byte keeps its high bit clear through the add and the ORs.
[[gnu::always_inline]] inline std::uint64_t Matches(std::uint64_t word, std::uint8_t c) {
  std::uint64_t x = word ^ (kOnes * c);
  return ~(((x & kLows) + kLows) | x | kLows);
}

// `word` with A..Z made a..z. Per byte, "at least A" and "above Z" show
// in the high bit once the low seven bits are shifted up; a byte with its
// own high bit set is no letter. The 0x20 bit is the high bit moved down.
[[gnu::always_inline]] inline std::uint64_t Lower(std::uint64_t word) {
  std::uint64_t low = word & kLows;
  std::uint64_t at_least_a = low + kOnes * (0x80 - 'A');
  std::uint64_t past_z = low + kOnes * (0x80 - 'Z' - 1);
  std::uint64_t upper = at_least_a & ~past_z & ~word & kHighs;
  return word | (upper >> 2);
}

}  // namespace norvel::swar
