// The program in a real terminal as a Linux shell user meets it: the
// shell's colour and modes after every end, job control, signals, and the
// keys such a terminal sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/answers.h"
#include "support/program.h"

namespace norvel {
namespace {

using testing::AnswerInTurn;
using testing::Configure;
using testing::CopyProgram;
using testing::ReadFile;
using testing::SourceFile;
using testing::TempDir;
using testing::Tmux;
using testing::WriteFile;

// Starts the program under `sh -c` so that its pid can be read from "pid".
const char* const kWithPid = "sh -c 'echo $$ > pid; exec ./norvel c'";

// The shell writes "rc=" in the terminal's default colour, not in the
// program's last one (capture-pane -e shows every colour change).
void ExpectDefaultColourAt(const std::string& screen, const std::string& text) {
  std::size_t at = screen.find(text);
  ASSERT_NE(at, std::string::npos) << screen;
  std::string before = screen.substr(0, at);
  std::size_t green = before.rfind("\x1b[92m");
  ASSERT_NE(green, std::string::npos) << screen;  // the program did write in colour
  // tmux shows the default colour as 39 (foreground only) or 0 (all).
  std::size_t reset = before.rfind("\x1b[39m");
  if (reset == std::string::npos ||
      (before.rfind("\x1b[0m") != std::string::npos && before.rfind("\x1b[0m") > reset)) {
    reset = before.rfind("\x1b[0m");
  }
  EXPECT_TRUE(reset != std::string::npos && reset > green) << screen;
}

int Pid(const TempDir& dir) {
  for (int i = 0; i < 400 && ReadFile(dir / "pid").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::stoi(ReadFile(dir / "pid"));
}

TEST(TerminalRun, ShellColourAfterNormalAndErrorEnds) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("clear; ./norvel; echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  ExpectDefaultColourAt(tmux.Screen(true), "rc=0");
  tmux.Command("clear; ./norvel x; echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=1")) << tmux.Screen();
  ExpectDefaultColourAt(tmux.Screen(true), "rc=1");
}

TEST(TerminalRun, BackgroundRunAndKeysTypedAheadReachTheShell) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  // An interactive shell with job control: a background job that set the
  // terminal's modes would be stopped ("Stopped (tty output)").
  tmux.Command("clear; ./norvel > list.txt & wait $!; echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Stopped"), std::string::npos) << tmux.Screen();
  EXPECT_NE(ReadFile(dir / "list.txt").find("300 lines have been processed into file CAT.TXT"),
            std::string::npos);

  // In the foreground, a command typed during the conversion is run by
  // the shell afterwards.
  std::string fifo = dir / "FEED.IDX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 10");
  tmux.Command("clear; ./norvel; echo rc=$?");
  int feed = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the program
  ASSERT_GE(feed, 0);
  ASSERT_TRUE(tmux.WaitFor("Line 0"));
  tmux.Command("echo typed-$((40+2))");
  ::close(feed);
  ASSERT_TRUE(tmux.WaitFor("typed-42")) << tmux.Screen();
}

// The dialog started in the background stops before its first question, as
// a reader of the terminal would, and after `fg` draws its fields where the
// cursor really is, not where it guessed.
TEST(TerminalRun, ADialogStartedInTheBackgroundWaitsForFg) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("clear; ./norvel c &");
  ASSERT_TRUE(tmux.WaitFor("/? for help"));
  tmux.Command("until jobs | grep -q Stopped; do sleep 0.1; done; echo job-stopped");
  ASSERT_TRUE(tmux.WaitFor("job-stopped")) << tmux.Screen();
  tmux.Command("fg");
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX")) << tmux.Screen();
  tmux.Type("Q");
  ASSERT_TRUE(tmux.WaitFor("input (SIMIBM.IDX) file: Q")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"", "", "Enter"},
                                  {"[y,n]", "n"},
                                  {"lightened index file? [y,n]", "n"},
                                  {"[d/k/r/c]", "k"},
                                  {"DoedelDelay [0..255]     10", "", "Enter"}}));
  tmux.Command("echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("\"Q N <NONE>"), std::string::npos) << tmux.Screen();
}

TEST(TerminalRun, StoppedAndBroughtBack) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("clear; stty -g > before; " + std::string(kWithPid));
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX"));
  ::kill(Pid(dir), SIGTSTP);
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  tmux.Command("stty -g > stopped; echo saved");
  ASSERT_TRUE(tmux.WaitFor("saved"));
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "stopped"));
  EXPECT_TRUE(tmux.CursorVisible());
  tmux.Command("fg");
  // Raw again: one key shows at once, without Enter.
  tmux.Type("Q");
  ASSERT_TRUE(tmux.WaitFor("file: Q")) << tmux.Screen();
  tmux.Keys("C-c");
  tmux.Command("echo rc=$?; stty -g > after");
  ASSERT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("file: Q^C"), std::string::npos) << tmux.Screen();
}

TEST(TerminalRun, SigquitUnderAPlainShellRestoresTheTerminal) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  // The script reads the modes before the interactive shell is back and
  // could repair them.
  WriteFile(dir / "run.sh", "stty -g > before\n" + std::string(kWithPid) +
                                "\necho rc=$?\nstty -g > after\nprintf 'colour:'\n");
  Tmux tmux(dir.path());
  tmux.Command("clear; sh run.sh");
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX"));
  ::kill(Pid(dir), SIGQUIT);
  ASSERT_TRUE(tmux.WaitFor("rc=131")) << tmux.Screen() << ReadFile(dir / "pid");
  ASSERT_TRUE(tmux.WaitFor("colour:"));
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after"));
  EXPECT_TRUE(tmux.CursorVisible());
  ExpectDefaultColourAt(tmux.Screen(true), "colour:");
}

TEST(TerminalRun, CtrlCInEveryWait) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  ASSERT_EQ(::mkfifo((dir / "FEED.IDX").c_str(), 0600), 0);
  Tmux tmux(dir.path());
  struct Case {
    const char* input;
    const char* shows;  // on the screen while the program waits or works
  } cases[] = {
      {"/dev/zero", "Line 0"},      // a line that never ends
      {"FEED.IDX", "/? for help"},  // a FIFO that no one writes to
  };
  for (const auto& c : cases) {
    Configure(program, std::string(c.input) + " Y CAT.TXT N <NONE> KEEP 10");
    tmux.Command("clear; ./norvel; echo rc=$?");
    ASSERT_TRUE(tmux.WaitFor(c.shows)) << c.input;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the wait
    tmux.Keys("C-c");
    ASSERT_TRUE(tmux.WaitFor("rc=255")) << c.input << "\n" << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("^C"), std::string::npos) << c.input;
  }
}

TEST(TerminalRun, AltAndUtf8KeysInAFieldAreIgnored) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("clear; ./norvel c; echo rc=$?");
  // Alt-x would replace the proposed text; π (0xCF) would be End, Ӏ
  // (0xD3) Del, ș (0xC8) Up.
  ASSERT_TRUE(AnswerInTurn(
      tmux, {
                {"file: IN.IDX", "", "M-x"},
                {"", "πӀș", "Home"},
                {"", "A"},
                {"file: AIN.IDX", "", "Enter"},
                {"[y,n]", "n"},
                {"lightened index file? [y,n]", "n"},
                {"[d/k/r/c]", "k"},
                {"DoedelDelay [0..255]     10", "", "M-5 Enter"},  // Alt-5 would make the delay 5
                {"rc=0"},
            }));
  EXPECT_NE(tmux.Screen().find("\"AIN.IDX N <NONE>"), std::string::npos) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("KEEP 10\""), std::string::npos) << tmux.Screen();
}

}  // namespace
}  // namespace norvel
