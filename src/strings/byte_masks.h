// The bytes a record's conversion looks for, as bit masks: one bit per
// byte, 64 bytes to a group. Finding a byte, the last of a pair or the
// n-th word then takes a few bit operations instead of a loop whose exit
// the processor cannot foresee.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvel {

// Bytes to a group, and bits to each of its masks.
constexpr std::size_t kGroupSize = 64;

struct ByteMasks {
  std::uint64_t cr, lf, greater, quote, comma, blank;  // blank: code 32 only
};

// How the masks are made: with AVX2 or SSE2 where the processor has
// them, or with plain 64-bit words on any machine. The program takes the
// widest there is; tests take each in turn. kAvx2 also asks for BMI1,
// BMI2 and LZCNT, which the conversion then uses.
constexpr std::size_t GroupCount(std::size_t n) { return (n + kGroupSize - 1) / kGroupSize; }

enum class ClassifyPath { kPortable, kSse2, kAvx2 };

bool HasClassifyPath(ClassifyPath path);
ClassifyPath BestClassifyPath();
// Later calls of ClassifyBytes use `path`. False, and nothing changed,
// when this machine lacks it.
bool UseClassifyPath(ClassifyPath path);
ClassifyPath ClassifyPathInUse();

// The groups of [p, p + n): GroupCount(n) of them; the bits of bytes at
// and beyond n are clear. Reads up to kGroupSize - 1 bytes past p + n.
void ClassifyBytes(const char* p, std::size_t n, ByteMasks* out);

}  // namespace norvel
