#include "platform/terminal/foreground.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace norvel {
namespace {

bool g_in_front = true;

// The moves of the diagram in foreground.h, and what each state allows.
TEST(Foreground, SignalsAndQuestionsMoveItAndItSaysWhatMayBeDone) {
  g_in_front = true;
  Foreground f([] { return g_in_front; });
  EXPECT_EQ(f.state(), Foreground::kFront);
  EXPECT_FALSE(f.AskAgain());  // nothing changed
  f.Stopping();
  EXPECT_EQ(f.state(), Foreground::kStopped);
  g_in_front = false;
  f.Continued();  // `bg`
  EXPECT_EQ(f.state(), Foreground::kBehind);
  EXPECT_FALSE(f.MayDraw());
  EXPECT_FALSE(f.MayGiveBack());  // given back at the stop already
  g_in_front = true;              // `fg` of the running job: no signal
  EXPECT_TRUE(f.MayGiveBack());
  EXPECT_TRUE(f.AskAgain());
  EXPECT_EQ(f.state(), Foreground::kFront);
  EXPECT_TRUE(f.MayDraw());
  g_in_front = false;  // a resize seen while another job is in front
  EXPECT_TRUE(f.AskAgain());
  EXPECT_TRUE(f.Behind());
  f.Leave();
  EXPECT_EQ(f.state(), Foreground::kLeaving);
  EXPECT_TRUE(f.MayDraw());  // the last lines
  EXPECT_FALSE(f.MayGiveBack());
  EXPECT_FALSE(f.AskAgain());  // the run ends there, whatever the terminal says
}

// What each state allows, in the one place that knows it: drawing, asking
// the terminal again on every operation and during a key read, the last
// lines below the shell's cursor, and a stop the system dropped.
TEST(Foreground, WhatEachStateAllows) {
  struct Case {
    Foreground::State state;
    bool may_draw, ask_always;
    int key_wait_ms;
    bool ends_below, stop_dropped;
  } cases[] = {
      {Foreground::kFront, true, false, -1, false, false},
      {Foreground::kBehind, false, true, Foreground::kAskEveryMs, true, false},
      {Foreground::kStopped, false, false, -1, false, true},
      {Foreground::kLeaving, true, false, -1, false, false},
  };
  for (const auto& c : cases) {
    g_in_front = true;
    Foreground f([] { return g_in_front; });
    if (c.state == Foreground::kStopped) f.Stopping();
    if (c.state == Foreground::kBehind || c.state == Foreground::kLeaving) {
      g_in_front = false;
      f.AskAgain();
    }
    if (c.state == Foreground::kLeaving) f.Leave();
    ASSERT_EQ(f.state(), c.state);
    EXPECT_EQ(f.MayDraw(), c.may_draw) << c.state;
    EXPECT_EQ(f.AskOnEveryOperation(), c.ask_always) << c.state;
    EXPECT_EQ(f.KeyWaitMs(), c.key_wait_ms) << c.state;
    EXPECT_EQ(f.EndsBelowTheShell(), c.ends_below) << c.state;
    EXPECT_EQ(f.StopDropped(), c.stop_dropped) << c.state;
  }
}

TEST(Foreground, WithoutAQuestionItIsAlwaysInFront) {
  Foreground f;
  f.Stopping();
  f.Continued();
  EXPECT_EQ(f.state(), Foreground::kFront);
  f.Leave();  // only a run that ends behind leaves
  EXPECT_EQ(f.state(), Foreground::kFront);
}

// A terminal that is not this session's controlling terminal (a new pty
// here; the screen of a run under `su -c` or `setsid`) has no job control
// for this job: it never stops the job, so it is always in front, and its
// keys are read as they come; its modes are not this job's to change.
TEST(Foreground, ATerminalOfNoSessionOfOursIsAlwaysInFront) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int screen = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(screen, 0);
  FollowTheScreen(screen);
  TheForeground().Continued();
  EXPECT_EQ(TheForeground().state(), Foreground::kFront);
  EXPECT_FALSE(TheForeground().AskAgain());
  EXPECT_TRUE(TheForeground().MayDraw());
  EXPECT_FALSE(ReadingWouldStop(screen));
  EXPECT_FALSE(KeyboardIsOurs(screen));
  FollowTheScreen(-1);
  TheForeground().Continued();
  ::close(screen);
  ::close(master);
}

}  // namespace
}  // namespace norvel
