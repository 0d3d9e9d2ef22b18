// Lines on standard error through the real program: each error stands
// once wherever the user looks, after what the console told before it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

#include "support/answers.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::Configure;
using testing::CopyProgram;
using testing::ReadFile;
using testing::RunPiped;
using testing::TempDir;
using testing::Unprivileged;
using testing::WriteFile;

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
    ASSERT_TRUE(tmux.ClearAndRun(std::string("./norvel c ") + redirect + "; echo rc=$?"))
        << tmux.Screen();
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

// With both console streams in one file (`norvel > LOG 2>&1`), the plain
// error line stands where a terminal shows it: after everything the run
// told before the failure, then the run-time error, as the last line.
TEST(StandardError, TheErrorLineFollowsWhatWasToldInOneLogFile) {
  struct Case {
    const char* what;
    const char* program;   // where the copy is
    const char* settings;  // empty: the dialog, and the executable cannot be replaced
    const char* told;      // the last thing told before the failure
    const char* error;
  } cases[] = {
      {"an executable in a folder the user cannot write", "ro/norvel", "", "/? for help",
       "norvel: cannot replace '"},
      {"an output folder that does not exist", "norvel", "IN.IDX N <NONE> Y none/LIGHT.IDX KEEP 10",
       "/? for help", "norvel: cannot create 'none/LIGHT.IDX'"},
      {"COPY done, the index in a write-protected folder", "norvel",
       "IN.IDX N <NONE> Y ro/LIGHT.IDX COPY 10", "ro/LIGHT.IDX copied to IN.IDX.",
       "norvel: cannot erase 'ro/LIGHT.IDX': Permission denied"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ro");
    std::string program = CopyProgram(dir, c.program);
    WriteFile(dir / "ro/LIGHT.IDX", "");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    if (::geteuid() == 0) {
      for (const char* name : {c.program, "ro/LIGHT.IDX", "IN.IDX"}) {
        ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
      }
    }
    const bool dialog = c.settings[0] == '\0';
    if (!dialog) Configure(program, c.settings);
    ::chmod(dir.path().c_str(), 0777);
    ::chmod((dir / "ro").c_str(), 0555);
    auto r = RunPiped(dir, Unprivileged("./" + std::string(c.program) + (dialog ? " c" : "")));
    ::chmod((dir / "ro").c_str(), 0755);
    const std::size_t told = r.out.find(c.told);
    const std::size_t runtime = r.out.find("Runtime error");
    const std::size_t error = r.out.find(c.error);
    ASSERT_NE(told, std::string::npos) << c.what << "\n" << r.out;
    ASSERT_NE(runtime, std::string::npos) << c.what << "\n" << r.out;
    ASSERT_NE(error, std::string::npos) << c.what << "\n" << r.out;
    EXPECT_LT(told, runtime) << c.what << "\n" << r.out;
    EXPECT_LT(runtime, error) << c.what << "\n" << r.out;
    // Only standard error's own lines (the reason, a hint) after it.
    std::istringstream after(r.out.substr(r.out.find('\n', error) + 1));
    for (std::string line; std::getline(after, line);) {
      EXPECT_EQ(line.rfind("norvel: ", 0), 0u) << c.what << ": told last\n" << r.out;
    }
  }
}

}  // namespace
}  // namespace norvel
