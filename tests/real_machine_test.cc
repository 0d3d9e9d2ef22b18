// The real terminal and standard output through the real program: which
// of them follows the terminal's foreground.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/answers.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;

// A first run drawn its dialog on the terminal, its output going to a
// file, and its conversion sent on in the background (Ctrl-Z, bg): the
// file is no terminal of another job's, so the report still goes into it.
TEST(RealMachine, OutputToAFileIgnoresTheDialogsForeground) {
  TempDir dir;
  testing::CopyProgram(dir);
  const int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  testing::Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel > first.log")) << tmux.Screen();
  ASSERT_TRUE(testing::AnswerInTurn(tmux, {{"file:", "FEED.IDX", "Enter"},
                                           {"[y,n]", "n"},
                                           {"[y,n]", "y"},
                                           {"index file:", "OUT.LST", "Enter"},
                                           {"[d/k/r/c]", "k"},
                                           {"DoedelDelay", "1", "Enter"},
                                           {"KEEP 1\""}}));
  // The index is made once the dialog has given the terminal back: Ctrl-Z
  // stops the run from then on, where the dialog took it as a key.
  for (int i = 0; i < 400 && !testing::Exists(dir / "OUT.LST"); ++i) ::usleep(50000);
  ASSERT_TRUE(testing::Exists(dir / "OUT.LST")) << tmux.Screen();
  ASSERT_EQ(::write(feed, testing::kOneRecord.data(), testing::kOneRecord.size()),
            static_cast<ssize_t>(testing::kOneRecord.size()));
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  tmux.Command("bg");
  ASSERT_TRUE(tmux.WaitFor("first.log &")) << tmux.Screen();
  ::close(feed);                            // the end of the input: the run ends in the background
  tmux.TypeAhead("wait %1; echo done=$?");  // the shell's, behind what the job writes
  ASSERT_TRUE(tmux.WaitFor("done=0")) << tmux.Screen();
  EXPECT_NE(ReadFile(dir / "first.log").find("1 lines have been processed into file OUT.LST\n"),
            std::string::npos)
      << ReadFile(dir / "first.log");
}

}  // namespace
}  // namespace norvel
