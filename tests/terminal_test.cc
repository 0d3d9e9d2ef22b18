#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

// A file gets plain rows; TERM unset, empty or dumb gets no escape at all;
// NO_COLOR (set and not empty) keeps the moves and drops the colours.
TEST(Terminal, DrawingAsTheUserAsked) {
  struct Case {
    bool tty;
    const char* term;
    const char* no_color;
    Drawing drawing;
  } cases[] = {
      {false, "xterm", nullptr, Drawing::kPlain}, {true, nullptr, nullptr, Drawing::kDumb},
      {true, "", nullptr, Drawing::kDumb},        {true, "dumb", "1", Drawing::kDumb},
      {true, "xterm", "1", Drawing::kMono},       {true, "xterm", "", Drawing::kColour},
      {true, "xterm", nullptr, Drawing::kColour},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawingFor(c.tty, c.term, c.no_color), c.drawing)
        << c.tty << " " << (c.term ? c.term : "(unset)") << " " << (c.no_color ? c.no_color : "-");
  }
}

}  // namespace
}  // namespace norvel
