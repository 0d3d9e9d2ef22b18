// Lines on standard error through the real program: each error stands
// once wherever the user looks, after what the console told before it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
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
// the terminal, right after the last answer, and once in the log, with
// standard error on the terminal or in the log. Nowhere is a summary of
// settings that were not stored.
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
    EXPECT_NE(screen.find("DoedelDelay [0..255]     10\n" + abort + "\nrc=1"), std::string::npos)
        << redirect << "\n"
        << screen;
    EXPECT_EQ(Count(ReadFile(dir / "log"), abort), 1) << redirect << "\n" << ReadFile(dir / "log");
    const std::string summary = "Current settings are:";
    EXPECT_EQ(Count(screen + ReadFile(dir / "log"), summary), 0) << redirect << "\n" << screen;
  }
}

// Standard output that cannot be written (a full disk): the lines that
// tell what became of the input reach the user on standard error, before
// the write's own error, and the run still ends with that error.
TEST(StandardError, WhatBecameOfTheInputIsToldThereWhenStandardOutputFails) {
  struct Case {
    const char* disposition;
    std::string told;
  } cases[] = {
      {"KEEP", ""},
      {"DELETE", "norvel: IN.IDX deleted.\n"},
      {"RENAME", "norvel: IN.IDX deleted.\nnorvel: IDX.TXT renamed to IN.IDX.\n"},
      {"COPY", "norvel: IN.IDX kept: there is no lightened index file to put in its place.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = testing::CopyProgram(dir);
    const bool index = std::string(c.disposition) != "COPY";
    testing::Configure(program, std::string("IN.IDX Y CAT.TXT ") + (index ? "Y" : "N") +
                                    " IDX.TXT " + c.disposition + " 10");
    testing::WriteFile(dir / "IN.IDX", testing::kOneRecord);
    const std::string command = "cd " + testing::ShellQuote(dir.path()) +
                                " && ./norvel > /dev/full 2> " + testing::ShellQuote(dir / "err");
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.disposition;
    EXPECT_EQ(WEXITSTATUS(raw), 101) << c.disposition;
    EXPECT_EQ(ReadFile(dir / "err"),
              c.told + "norvel: cannot write standard output: No space left on device\n")
        << c.disposition;
  }
}

}  // namespace
}  // namespace norvel
