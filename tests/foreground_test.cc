#include "platform/terminal/foreground.h"

#include <gtest/gtest.h>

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

// The system drops a stop of an orphaned process group: no SIGCONT comes,
// and the job goes on in the state it was in. A stop that was taken and
// continued stays as the continue left it.
TEST(Foreground, AStopTheSystemDropsChangesNothing) {
  g_in_front = false;
  Foreground f([] { return g_in_front; });
  EXPECT_TRUE(f.AskAgain());
  for (Foreground::State was : {Foreground::kBehind, Foreground::kFront}) {
    f.Stopping();
    f.AfterTheStop();
    EXPECT_EQ(f.state(), was);
    g_in_front = true;
    EXPECT_EQ(f.AskAgain(), was == Foreground::kBehind);
  }
  f.Stopping();
  f.Stopping();  // another stop signal, while the first one's handler runs
  f.AfterTheStop();
  f.AfterTheStop();
  EXPECT_EQ(f.state(), Foreground::kFront);
  f.Stopping();
  g_in_front = false;
  f.Continued();  // `bg`
  f.AfterTheStop();
  EXPECT_TRUE(f.Behind());
}

TEST(Foreground, WithoutAQuestionItIsAlwaysInFront) {
  Foreground f;
  f.Stopping();
  f.Continued();
  EXPECT_EQ(f.state(), Foreground::kFront);
  f.Leave();  // only a run that ends behind leaves
  EXPECT_EQ(f.state(), Foreground::kFront);
}

}  // namespace
}  // namespace norvel
