#include "config/settings.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

// What each stored word means to the run: flags only when exactly "Y",
// every disposition word but KEEP, RENAME and COPY a deletion, the delay's
// digits taken unchecked to their low 8 bits.
TEST(Settings, EachWordByName) {
  struct Case {
    const char* text;
    const char* input;
    bool make_import;
    const char* import;
    bool make_index;
    const char* index;
    Disposition disposition;
    int doedel_delay;
  } cases[] = {
      {"IN.IDX Y CAT.TXT Y IDX.TXT KEEP 10", "IN.IDX", true, "CAT.TXT", true, "IDX.TXT",
       Disposition::kKeep, 10},
      {"  IN.IDX   N  <NONE> Y  IDX.TXT   RENAME 0  ", "IN.IDX", false, "<NONE>", true, "IDX.TXT",
       Disposition::kRename, 0},
      {"a/in.idx Y a/cat Y a/idx COPY 255", "a/in.idx", true, "a/cat", true, "a/idx",
       Disposition::kCopy, 255},
      {"IN y CAT YES IDX DELETE 1", "IN", false, "CAT", false, "IDX", Disposition::kDelete, 1},
      {"IN Y CAT N <NONE> keep 300", "IN", true, "CAT", false, "<NONE>", Disposition::kDelete, 44},
      // Not validated: "12x" is 12 * 10 + ('x' - '0').
      {"IN Y CAT Y IDX SHRED 12x", "IN", true, "CAT", true, "IDX", Disposition::kDelete, 192},
      {"IN Y CAT", "IN", true, "CAT", false, "", Disposition::kDelete, 0},
      {"", "", false, "", false, "", Disposition::kDelete, 0},
  };
  for (const auto& c : cases) {
    const Settings s = ParseSettings(c.text);
    EXPECT_EQ(s.input, c.input) << c.text;
    EXPECT_EQ(s.make_import, c.make_import) << c.text;
    EXPECT_EQ(s.import, c.import) << c.text;
    EXPECT_EQ(s.make_index, c.make_index) << c.text;
    EXPECT_EQ(s.index, c.index) << c.text;
    EXPECT_EQ(s.disposition, c.disposition) << c.text;
    EXPECT_EQ(s.doedel_delay, c.doedel_delay) << c.text;
  }
}

}  // namespace
}  // namespace norvel
