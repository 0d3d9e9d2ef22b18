#include "strings/byte_masks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/classify_path.h"
#include "support/draws.h"

namespace norvel {
namespace {

// The masks byte by byte.
std::vector<ByteMasks> Expected(const char* p, std::size_t n) {
  std::vector<ByteMasks> out((n + 63) / 64, ByteMasks{});
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t bit = 1ull << (i % 64);
    ByteMasks& m = out[i / 64];
    if (p[i] == '\r') m.cr |= bit;
    if (p[i] == '\n') m.lf |= bit;
    if (p[i] == '>') m.greater |= bit;
    if (p[i] == '"') m.quote |= bit;
    if (p[i] == ',') m.comma |= bit;
    if (p[i] == ' ') m.blank |= bit;
  }
  return out;
}

bool Same(const ByteMasks& a, const ByteMasks& b) {
  return a.cr == b.cr && a.lf == b.lf && a.greater == b.greater && a.quote == b.quote &&
         a.comma == b.comma && a.blank == b.blank;
}

TEST(ClassifyBytes, EveryPathMarksExactlyItsBytes) {
  // The portable path runs everywhere; on x86-64 SSE2 always, AVX2 where
  // the processor has it.
  EXPECT_TRUE(HasClassifyPath(ClassifyPath::kPortable));
  EXPECT_TRUE(HasClassifyPath(BestClassifyPath()));

  // Bytes rich in the six, with neighbours one bit apart (CR = 13, LF = 10,
  // ',' = 44, '-' = 45, ' ' = 32, '!' = 33, '"' = 34, '>' = 62, '=' = 60),
  // and high bytes, whose sign must not matter.
  const char alphabet[] = "\r\n\"\",, >\x0c\x0b\x0e=?!#-+\x8d\x8a\xa0\xa2\xbe\xac\xff\x00x";
  testing::Draws next(64);
  std::string bytes(4096 + 64, '\0');
  for (char& c : bytes) c = alphabet[next(sizeof alphabet - 1)];
  testing::ForEachClassifyPath([&](ClassifyPath path) {
    EXPECT_EQ(ClassifyPathInUse(), path);  // the conversion picks its code by it
    for (std::size_t n :
         {0u, 1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 1000u, 4096u}) {
      for (std::size_t at : {0u, 1u, 7u, 31u, 63u}) {
        std::vector<ByteMasks> want = Expected(bytes.data() + at, n);
        std::vector<ByteMasks> got(want.size() + 1,
                                   ByteMasks{~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull});
        ClassifyBytes(bytes.data() + at, n, got.data());
        for (std::size_t g = 0; g < want.size(); ++g) {
          ASSERT_TRUE(Same(got[g], want[g])) << "length " << n << " from " << at << ", group " << g;
        }
        // Nothing is written behind the last group.
        EXPECT_EQ(got.back().cr, ~0ull) << "length " << n;
      }
    }
  });
}

}  // namespace
}  // namespace norvel
