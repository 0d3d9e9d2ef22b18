/*
 * Checks number entry from the bare parsing rule up to single keystrokes: ParseInteger on strings,
 * EditByte on a scripted console, NumberEntry fed one code at a time. EditByte takes its keys from
 * the script in order, so a refused entry is followed by the next one in the same script.
 * InputState carries the settings that change this behaviour.
 */
#include "input/number_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/runtime.h"
#include "support/keys.h"
#include "support/screen.h"

namespace norvel {
namespace {

using namespace testing::keys;
using testing::TestConsole;

TEST(ParseInteger, TheRule) {
  struct Case {
    std::string text;
    // On failure the value is 0 and error is the 1-based position where parsing stopped, one past
    // the end if the text ran out: "12 " gives 3, "-" gives 2. Overflow points at the digit too
    // many, so "2147483648" gives 10. Hex may fill all 32 bits, hence $FFFFFFFF is -1.
    int value, error;
  } cases[] = {
      {"255", 255, 0},
      {"  -12", -12, 0},
      {"+5", 5, 0},
      {"$ff", 255, 0},
      {"$0FF", 255, 0},
      {"$FFFFFFFF", -1, 0},
      {"-$10", -16, 0},
      {"2147483647", 2147483647, 0},
      {"$100000000", 0, 10},
      {"2147483648", 0, 10},
      {"-2147483648", 0, 11},
      {"", 0, 1},
      {"  ", 0, 3},
      {"-", 0, 2},
      {"$", 0, 2},
      {"1$", 0, 2},
      {"FF", 0, 1},
      {"12 ", 0, 3},
  };
  for (const auto& c : cases) {
    IntegerParse p = ParseInteger(c.text);
    EXPECT_EQ(p.value, c.value) << c.text;
    EXPECT_EQ(p.error_position, c.error) << c.text;
  }
}

TEST(EditByte, RangeParseRetryAndEsc) {
  {
    // 300 is a number but no byte, so the field is asked again in place: neither 300 nor the old 7
    // is left on the row.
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
  } cases[] = {{"$ff", 255}, {"$FF", 255}, {"$0FF", 255}, {"0", 0}, {"$100", 1}, {"256", 1},
               {"FF", 1},    {"1$", 1},    {"$", 1},      {"", 1},  {"12345", 1}};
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

TEST(EditByte, ANumberFromAScriptMustFit) {
  struct Case {
    const char* keys;
    bool fits;
  } cases[] = {{"255\r", true},    {"$ff\r", true}, {"256\r", false}, {"x\r", false},
               {"12345\r", false}, {"\r", false},   {"-1\r", false}};
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    InputState input;
    // A bad answer now throws instead of asking again. The scripts hold no second answer, so a
    // retry would end in KeyboardEnded, which is not caught here.
    input.answers_must_fit = true;
    std::uint8_t value = 7;
    bool refused = false;
    try {
      EditByte(t.console, input, value, false);
    } catch (const AnswerDoesNotFit&) {
      refused = true;
    }
    EXPECT_EQ(refused, !c.fits) << c.keys;
  }
}

// No caller of the program asks for a real number, but the entry offers the
// classes above 4 for one: the whole text after leading blanks, or again.
TEST(EditNumber, RealClassTakesOneWholeNumber) {
  TestConsole t;
  InputState input;
  input.number_class = 5;
  ShortString text;
  NumberEntry entry(t.console, input, text, " +-.0123456789ex", 8);
  entry.Start();
  auto feed = [&entry](const std::string& codes) {
    EditStep step = EditStep::kEditing;
    for (char c : codes) step = entry.Act(static_cast<std::uint8_t>(c));
    return step;
  };
  // x is an allowed character, so the text is refused only at Enter, whose step is the one feed
  // returns.
  EXPECT_EQ(feed(std::string("2.5x") + kEnter), EditStep::kEditing);  // the field again
  EXPECT_EQ(feed(std::string(" -1e3") + kEnter), EditStep::kAccepted);
  EXPECT_EQ(text, " -1e3");
  EXPECT_EQ(input.real_value, -1000.0);
}

}  // namespace
}  // namespace norvel
