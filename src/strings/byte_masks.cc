/*
 * Turns text into bit masks, one bit per byte and 64 bytes to a group, for six byte values. Three
 * classifiers do the same work at different widths and give the same masks. Static initialisation
 * picks the widest one the build and processor offer and keeps it in a function pointer, which
 * UseClassifyPath can replace. ClassifyBytes calls through that pointer for whole groups, then
 * clears the bits beyond the text in the last one.
 */
#include "strings/byte_masks.h"

#include <cstring>
#include <initializer_list>

#include "strings/swar.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace norvel {
namespace {

// The order is that of the fields of ByteMasks, since Store fills them by position; changing one
// without the other would swap masks silently.
constexpr unsigned char kBytes[6] = {'\r', '\n', '>', '"', ',', ' '};

void Store(ByteMasks* out, const std::uint64_t m[6]) {
  *out = ByteMasks{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// Eight bytes in a word, on any machine: a byte equal to c gets its high
// bit, and a multiply gathers the eight high bits into one byte.
void ClassifyPortable(const char* p, std::size_t groups, ByteMasks* out) {
  for (std::size_t g = 0; g < groups; ++g, p += kGroupSize) {
    std::uint64_t m[6] = {};
    for (int k = 0; k < 8; ++k) {
      unsigned char b[8];
      std::memcpy(b, p + 8 * k, 8);
      std::uint64_t word = 0;  // little-endian whatever the machine
      for (int i = 7; i >= 0; --i) word = (word << 8) | b[i];
      for (int c = 0; c < 6; ++c) {
        std::uint64_t high = swar::Matches(word, kBytes[c]);
        // The shift leaves byte i's hit at bit 8i, and the multiplier's bit 56 - 7i carries it to
        // bit 56 + i. No two partial products share a bit, so no carry disturbs the top byte. A
        // hit in byte 3 of word 2 goes from bit 24 to 59, then to 3, and lands at bit 19.
        m[c] |= (((high >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
      }
    }
    Store(out + g, m);
  }
}

#if defined(__SSE2__)
void ClassifySse2(const char* p, std::size_t groups, ByteMasks* out) {
  for (std::size_t g = 0; g < groups; ++g, p += kGroupSize) {
    std::uint64_t m[6] = {};
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      for (int c = 0; c < 6; ++c) {
        __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kBytes[c])));
        // Widened to 64 bits before the shift, which reaches 48 for the last block.
        m[c] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)))
                << (16 * k);
      }
    }
    Store(out + g, m);
  }
}

// Twice the width, only where the processor says it has AVX2.
__attribute__((target("avx2"))) void ClassifyAvx2(const char* p, std::size_t groups,
                                                  ByteMasks* out) {
  for (std::size_t g = 0; g < groups; ++g, p += kGroupSize) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    std::uint64_t m[6];
    for (int c = 0; c < 6; ++c) {
      __m256i want = _mm256_set1_epi8(static_cast<char>(kBytes[c]));
      auto a = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, want)));
      // Unsigned first: a hit in byte 31 makes the int negative, and widening that directly would
      // set all the upper 32 bits.
      auto b = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, want)));
      m[c] = a | (static_cast<std::uint64_t>(b) << 32);
    }
    Store(out + g, m);
  }
}

// Not every compiler's __builtin_cpu_supports knows LZCNT: asked of the
// processor itself.
bool HasLzcnt() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & bit_LZCNT) != 0;
}
#endif

using Classifier = void (*)(const char*, std::size_t, ByteMasks*);

// The path's function, or null where this build or processor lacks it.
Classifier Find(ClassifyPath path) {
  switch (path) {
    case ClassifyPath::kPortable: return ClassifyPortable;
    case ClassifyPath::kSse2:
#if defined(__SSE2__)
      return ClassifySse2;
#else
      return nullptr;
#endif
    case ClassifyPath::kAvx2:
#if defined(__SSE2__) && defined(__GNUC__)
      __builtin_cpu_init();
      if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
          __builtin_cpu_supports("bmi2") && HasLzcnt()) {
        return ClassifyAvx2;
      }
#endif
      return nullptr;
  }
  return nullptr;
}

// Initialised in this order, because g_classify is looked up from g_path.
ClassifyPath g_path = BestClassifyPath();
Classifier g_classify = Find(g_path);

}  // namespace

bool HasClassifyPath(ClassifyPath path) { return Find(path) != nullptr; }

ClassifyPath BestClassifyPath() {
  for (ClassifyPath path : {ClassifyPath::kAvx2, ClassifyPath::kSse2}) {
    if (HasClassifyPath(path)) return path;
  }
  return ClassifyPath::kPortable;
}

bool UseClassifyPath(ClassifyPath path) {
  Classifier found = Find(path);
  // Both change together, so ClassifyPathInUse names the function that runs. They are plain
  // variables: switch only while no other thread classifies.
  if (found != nullptr) g_classify = found, g_path = path;
  return found != nullptr;
}

ClassifyPath ClassifyPathInUse() { return g_path; }

void ClassifyBytes(const char* p, std::size_t n, ByteMasks* out) {
  std::size_t groups = GroupCount(n);
  if (groups == 0) return;
  g_classify(p, groups, out);
  if (std::size_t rest = n % kGroupSize; rest != 0) {
    // For n = 70 there are two groups and rest is 6, so keep is 0x3f. A rest of 0 must not get
    // here: the shift by 64 would be undefined, and a full group needs no trimming.
    std::uint64_t keep = ~0ull >> (kGroupSize - rest);
    ByteMasks& last = out[groups - 1];
    last.cr &= keep;
    last.lf &= keep;
    last.greater &= keep;
    last.quote &= keep;
    last.comma &= keep;
    last.blank &= keep;
  }
}

}  // namespace norvel
