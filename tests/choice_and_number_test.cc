#include <gtest/gtest.h>

#include "input/choice.h"
#include "input/number_entry.h"
#include "platform/runtime.h"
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
      {"y\nz", false, 'z'},
      {"y\r\nz", false, 'z'},
      {"y\rz", false, 'z'},
      {"yz", false, 'z'},
      {"y\n\nz", false, 13},  // an empty line of its own is Enter
      {"xy\nz", false, 'z'},   // a refused key first
      {"y\nz", true, 13},
      {"y\rz", true, 13},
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

TEST(ParseInteger, TheRule) {
  struct Case {
    std::string text;
    int value, error;
  } cases[] = {
      {"255", 255, 0},        {"  -12", -12, 0},     {"+5", 5, 0},          {"$ff", 255, 0},
      {"$0FF", 255, 0},       {"$FFFFFFFF", -1, 0},  {"-$10", -16, 0},      {"2147483647", 2147483647, 0},
      {"$100000000", 0, 10},  {"2147483648", 0, 10}, {"-2147483648", 0, 11}, {"", 0, 1},
      {"  ", 0, 3},           {"-", 0, 2},           {"$", 0, 2},          {"1$", 0, 2},
      {"FF", 0, 1},           {"12 ", 0, 3},
  };
  for (const auto& c : cases) {
    IntegerParse p = ParseInteger(c.text);
    EXPECT_EQ(p.value, c.value) << c.text;
    EXPECT_EQ(p.error_position, c.error) << c.text;
  }
}

TEST(EditByte, RangeParseRetryAndEsc) {
  {
    TestConsole t(std::string("300") + kEnter + "255" + kEnter);
    InputState input;
    std::uint8_t value = 7;
    t.console.WriteText("rate ");
    EXPECT_TRUE(EditByte(t.console, input, value, true));
    EXPECT_EQ(value, 255);
    EXPECT_EQ(t.screen.Row(1), "rate 255");
  }
  {
    TestConsole t("");  // shows the current value before any key
    InputState input;
    std::uint8_t value = 7;
    EXPECT_THROW(EditByte(t.console, input, value, true), KeyboardEnded);
    EXPECT_EQ(t.screen.Row(1), "7");
  }
  struct Case {
    std::string typed;
    int value;  // 1 when the entry was refused and "1" accepted after it
  } cases[] = {{"$ff", 255}, {"$FF", 255}, {"$0FF", 255}, {"0", 0},  {"$100", 1}, {"256", 1},
               {"FF", 1},    {"1$", 1},    {"$", 1},      {"", 1},   {"12345", 1}};
  for (const auto& c : cases) {
    TestConsole t(c.typed + kEnter + "1" + kEnter);
    InputState input;
    std::uint8_t value = 9;
    EXPECT_TRUE(EditByte(t.console, input, value, false)) << c.typed;
    EXPECT_EQ(value, c.value) << c.typed;
  }
  TestConsole t(std::string("4") + kEsc);
  InputState input;
  std::uint8_t value = 9;
  EXPECT_FALSE(EditByte(t.console, input, value, true));
  EXPECT_EQ(value, 9);
}

}  // namespace
}  // namespace norvel
