// The program as a user meets it: banner, help, the nothing-to-do end, in
// a real terminal and with output into a file.
#include <gtest/gtest.h>

#include "app/version.h"
#include "support/program.h"

namespace norvel {
namespace {

using testing::CopyProgram;
using testing::RunPiped;
using testing::TempDir;
using testing::Tmux;

const std::string kBannerLine =
    std::string("NORVEL    Pelmarin.   Version ") + norvel::kVersion + "   30-Apr-1991";
const char kHelp[] =
    "   Syntax: NORVEL [c | ?]\n"
    "\n"
    "   Possible parameter values:\n"
    "         c    (Re)Configure program\n"
    "         ?    Display this text\n";
const char kNothingToDo[] = "Error: nothing to do. Check configuration!";

TEST(CommandLine, HelpForAnyQuestionMarkAndNothingToDoOtherwise) {
  TempDir dir;
  CopyProgram(dir);
  for (const char* args : {"'?'", "/?", "-h?", "c?", "--help", "-h", "x -h", "--help c"}) {
    auto r = RunPiped(dir, std::string("./norvel ") + args, {}, true);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.out.find(kHelp), std::string::npos) << args << "\n" << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args;
    EXPECT_EQ(r.err, "") << args;
  }
  struct Case {
    const char* args;
    const char* first;  // the argument the hint names
  } cases[] = {{"x", "x"},   {"/h", "/h"}, {"a b", "a"},
               {"-H", "-H"}, {"''", ""},   {"--versio", "--versio"}};
  for (const auto& c : cases) {
    auto r = RunPiped(dir, std::string("./norvel ") + c.args, {}, true);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, std::string("\n") + kBannerLine +
                         "\nSimtel20 index lightener and cataloger export.   /? for help\n\n" +
                         kNothingToDo + "\n")
        << c.args;
    EXPECT_EQ(r.err, std::string("norvel: nothing to do. Check configuration!\n"
                                 "norvel: unknown argument '") +
                         c.first + "'; norvel '?' shows the help\n")
        << c.args;
  }
}

TEST(CommandLine, VersionIsOneLine) {
  TempDir dir;
  CopyProgram(dir);
  for (const char* args : {"--version", "--version c", "x --version"}) {
    auto r = RunPiped(dir, std::string("./norvel ") + args, {}, true);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, std::string("norvel ") + norvel::kVersion + "\n") << args;
    EXPECT_EQ(r.err, "") << args;
  }
  // With the help asked for as well, the help wins, as a question mark does.
  auto r = RunPiped(dir, "./norvel --version -h");
  EXPECT_NE(r.out.find(kHelp), std::string::npos) << r.out;
}

TEST(CommandLine, TerminalShowsColoursAndIsRestoredAfterEachRun) {
  TempDir dir;
  CopyProgram(dir);
  Tmux tmux(dir.path());
  tmux.Command("clear; stty -g > before; ./norvel x; s=$?; stty -g > after; echo rc1=$s");
  ASSERT_TRUE(tmux.WaitFor("rc1=1"));
  std::string screen = tmux.Screen(true);
  EXPECT_NE(screen.find(std::string("\x1b[91m") + kBannerLine), std::string::npos) << screen;
  EXPECT_NE(screen.find(std::string("\x1b[92m") + kNothingToDo), std::string::npos) << screen;
  EXPECT_EQ(testing::ReadFile(dir / "before"), testing::ReadFile(dir / "after"));

  // At the terminal the error stands once, the hint under it.
  std::string plain = tmux.Screen();
  EXPECT_EQ(plain.find("norvel: nothing to do"), std::string::npos) << plain;
  EXPECT_NE(plain.find(std::string(kNothingToDo) +
                       "\nnorvel: unknown argument 'x'; norvel '?' shows the help\nrc1=1"),
            std::string::npos)
      << plain;

  tmux.Command("clear; ./norvel '?'; s=$?; stty -g > after2; echo rc2=$s");
  ASSERT_TRUE(tmux.WaitFor("rc2=0"));
  EXPECT_NE(tmux.Screen().find(kHelp), std::string::npos) << tmux.Screen();
  EXPECT_EQ(testing::ReadFile(dir / "before"), testing::ReadFile(dir / "after2"));
}

}  // namespace
}  // namespace norvel
