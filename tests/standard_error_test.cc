// Lines on standard error through the real program: each error stands
// once wherever the user looks, after what the console told before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/answers.h"
#include "support/program.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;

// How often `text` stands in `s`.
int Count(const std::string& s, const std::string& text) {
  int n = 0;
  for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// The dialog drawn on the keys' terminal, its output in a log, and the
// program replaced before the answers are stored: the abort stands once on
// the terminal, after the settings, and once in the log, with standard
// error on the terminal or in the log.
TEST(StandardError, ADialogsAbortStandsOnceOnItsTerminalAndInTheLog) {
  for (const char* redirect : {"> log", "> log 2>&1"}) {
    TempDir dir;
    const std::string program = testing::CopyProgram(dir);
    testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
    testing::Tmux tmux(dir.path());
    tmux.Command(std::string("clear; ./norvel c ") + redirect + "; echo rc=$?");
    ASSERT_TRUE(testing::AnswerInTurn(tmux, {{"file: IN.IDX", "", "Enter"},
                                             {"[y,n]", "n"},
                                             {"lightened index file? [y,n]", "n"},
                                             {"[d/k/r/c]", "k"},
                                             {"DoedelDelay [0..255]     10"}}));
    testing::WriteFile(dir / "replacement", ReadFile(NORVEL_BINARY));
    std::filesystem::rename(dir / "replacement", program);
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("rc=1")) << tmux.Screen();
    const std::string abort = "Strange things happen - could not write config block. Abort!";
    const std::string screen = tmux.Screen();
    EXPECT_EQ(Count(screen, abort), 1) << redirect << "\n" << screen;
    EXPECT_NE(screen.find("KEEP 10\"\n\n\n" + abort + "\nrc=1"), std::string::npos)
        << redirect << "\n"
        << screen;
    EXPECT_EQ(Count(ReadFile(dir / "log"), abort), 1) << redirect << "\n" << ReadFile(dir / "log");
  }
}

}  // namespace
}  // namespace norvel
