#include "input/choice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/keys.h"
#include "support/screen.h"

namespace norvel {
namespace {

using namespace testing::keys;
using testing::TestConsole;

// From a script, the line end right after an answer belongs to it; at a
// terminal it is the next key.
TEST(ChooseKey, AnswersFromAScriptAreLines) {
  struct Case {
    std::string keys;
    bool typed;
    int next;  // the key read after the answer
  } cases[] = {
      {"y\nz", false, 'z'},  {"y\r\nz", false, 'z'}, {"y\rz", false, 'z'},
      {"yz", false, 'z'},    {"y\n\nz", false, 13},  // an empty line of its own is Enter
      {"xy\nz", false, 'z'},                         // a refused key first
      {"y\nz", true, 13},    {"y\rz", true, 13},
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    t.keys.typed = c.typed;
    EXPECT_EQ(ChooseKey(t.console, "YN", false), 'Y') << c.keys;
    EXPECT_EQ(t.console.ReadRawKey(), c.next) << c.keys << (c.typed ? " typed" : " piped");
  }
}

TEST(ChooseKey, SetCaseAndExtendedKeys) {
  struct Case {
    std::string allowed;
    bool exact;
    std::string keys;
    int result;
  } cases[] = {
      {"YN", false, "y", 'Y'},
      {"YN", false, "n", 'N'},
      {"YN", false, std::string("x") + kEnter + kLeft + kUp + kEsc + "N", 'N'},
      {"DYKNRC", false, kLeft, 'K'},  // the scan code 75 counts as "K"
      {"DYKNRC", false, kIns, 'R'},
      {"DYKNRC", false, kF9, 'C'},
      {"DYKNRC", false, kF10, 'D'},
      {"YN", true, "yY", 'Y'},
      {"", false, kLeft, 0},  // an empty set takes the first byte
      {"", false, "q", 'Q'},
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    EXPECT_EQ(ChooseKey(t.console, c.allowed, c.exact), c.result) << c.allowed << " " << c.keys;
    EXPECT_EQ(t.screen.Text(), "");  // nothing echoed
    EXPECT_EQ(t.console.CursorColumn(), 1);
  }
}

}  // namespace
}  // namespace norvel
