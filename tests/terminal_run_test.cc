// The program in a real terminal as a Linux shell user meets it: the
// shell's colour and modes after every end, job control, signals, and the
// keys such a terminal sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "app/version.h"
#include "support/answers.h"
#include "support/job_control.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::AnswerInTurn;
using testing::Configure;
using testing::CopyProgram;
using testing::kConvertWithPid;
using testing::kWithPid;
using testing::Pid;
using testing::ReadFile;
using testing::RecordingUpTo;
using testing::SourceFile;
using testing::StartedInTheBackgroundAndStopped;
using testing::StateOf;
using testing::TempDir;
using testing::Tmux;
using testing::WaitForState;
using testing::WriteFile;

// The shell writes "rc=" in the terminal's default colour, not in the
// program's last one (capture-pane -e shows every colour change).
// `last` is the colour the program wrote in last (light green, or light
// red while the banner is all it wrote).
void ExpectDefaultColourAt(const std::string& screen, const std::string& text,
                           const char* last = "\x1b[92m") {
  std::size_t at = screen.find(text);
  ASSERT_NE(at, std::string::npos) << screen;
  std::string before = screen.substr(0, at);
  std::size_t green = before.rfind(last);
  ASSERT_NE(green, std::string::npos) << screen;  // the program did write in colour
  // tmux shows the default colour as 39 (foreground only) or 0 (all).
  std::size_t reset = before.rfind("\x1b[39m");
  if (reset == std::string::npos ||
      (before.rfind("\x1b[0m") != std::string::npos && before.rfind("\x1b[0m") > reset)) {
    reset = before.rfind("\x1b[0m");
  }
  EXPECT_TRUE(reset != std::string::npos && reset > green) << screen;
}

// Ended: gone, or a zombie its shell has yet to reap.
bool WaitForEnd(int pid) {
  auto ended = [pid] { return StateOf(pid) == '?' || StateOf(pid) == 'Z'; };
  for (int i = 0; i < 400 && !ended(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ended();
}

// Ctrl-C to the dialog in the foreground, and its status asked of the
// shell. The ^C drops the keys typed ahead, so the question waits for the
// end.
void EndWithCtrlC(Tmux& tmux, int pid) {
  tmux.Keys("C-c");
  ASSERT_TRUE(WaitForEnd(pid)) << tmux.Screen();
  tmux.Command("echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
}

void Feed(int fd, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "x\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(TerminalRun, ShellColourAfterNormalAndErrorEnds) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  ExpectDefaultColourAt(tmux.Screen(true), "rc=0");
  ASSERT_TRUE(tmux.ClearAndRun("./norvel x; echo rc=$?")) << tmux.Screen();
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
  ASSERT_TRUE(tmux.ClearAndRun("./norvel > list.txt & wait $!; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Stopped"), std::string::npos) << tmux.Screen();
  EXPECT_NE(ReadFile(dir / "list.txt").find("300 lines have been processed into file CAT.TXT"),
            std::string::npos);

  // In the foreground, a command typed during the conversion is run by
  // the shell afterwards.
  std::string fifo = dir / "FEED.IDX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 10");
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  int feed = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the program
  ASSERT_GE(feed, 0);
  ASSERT_TRUE(tmux.WaitFor("Line 0"));
  tmux.TypeAhead("echo typed-$((40+2))");
  ::close(feed);
  ASSERT_TRUE(tmux.WaitFor("typed-42")) << tmux.Screen();
}

// The dialog started in the background stops before its first question, as
// a reader of the terminal would, with the shell's colour back; continued
// in the background it draws nothing; after `fg` it draws its field at the
// cursor.
TEST(TerminalRun, ADialogStartedInTheBackgroundWaitsForFg) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(StartedInTheBackgroundAndStopped(tmux, kWithPid));
  ExpectDefaultColourAt(tmux.Screen(true), "job-stopped", "\x1b[91m");
  EXPECT_TRUE(tmux.CursorVisible());
  ASSERT_TRUE(tmux.ClearAndRun("bg")) << tmux.Screen();
  ASSERT_TRUE(WaitForState(Pid(dir), 'S'));  // on its way to the first key
  EXPECT_EQ(tmux.Screen().find("Reconfiguration"), std::string::npos) << tmux.Screen();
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

// While the dialog waits in the background, what the user types is the
// shell's: the dialog leaves it alone rather than stop on reading it, so a
// typed `fg` brings it back at once, not stopped once more.
TEST(TerminalRun, KeysForTheShellLeaveABackgroundDialogWaiting) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(StartedInTheBackgroundAndStopped(tmux, kWithPid));
  ASSERT_TRUE(tmux.ClearAndRun("bg")) << tmux.Screen();
  const int pid = Pid(dir);
  ASSERT_TRUE(WaitForState(pid, 'S'));
  tmux.Command("echo typed-$((6 * 7))");
  ASSERT_TRUE(tmux.WaitFor("typed-42")) << tmux.Screen();
  tmux.Command("jobs; echo listed-$((6 * 7))");
  ASSERT_TRUE(tmux.WaitFor("listed-42")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Stopped"), std::string::npos) << tmux.Screen();
  tmux.Command("fg");
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX")) << tmux.Screen();
  EndWithCtrlC(tmux, pid);
}

// Continued in the background, the dialog writes nothing to a terminal
// that belongs to the shell, also while keys come for the shell (the
// colour is the shell's already).
TEST(TerminalRun, ADialogSentToTheBackgroundWritesNothingThere) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'");
  ASSERT_TRUE(tmux.ClearAndRun(kWithPid)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX"));
  const int pid = Pid(dir);
  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  std::string bytes = dir / "pane.bin";
  tmux.Record(bytes);
  tmux.Command("bg");
  ASSERT_TRUE(WaitForState(pid, 'S'));
  tmux.Command("echo typed-$((40+2))");  // keys for the shell while the job waits
  ASSERT_TRUE(tmux.WaitFor("typed-42\n")) << tmux.Screen();
  tmux.Command("echo E''ND");
  ASSERT_TRUE(tmux.WaitFor("END\n")) << tmux.Screen();
  const std::string recorded = RecordingUpTo(bytes, "END\r\n");
  EXPECT_EQ(recorded.find('\x1b'), std::string::npos) << recorded;
  tmux.Command("fg");
  ASSERT_TRUE(tmux.WaitFor("exec ./norvel c'\n")) << tmux.Screen();
  EndWithCtrlC(tmux, pid);
}

// A window made shorter or taller while the dialog waits at the bottom of a
// full screen: the terminal keeps the cursor on its bottom row, and every
// later question goes on a row of its own below the ones before.
TEST(TerminalRun, TheDialogGoesOnAfterTheWindowChangesSize) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  for (int height : {20, 30}) {
    SCOPED_TRACE(height);
    Tmux tmux(dir.path());
    tmux.Command("seq 40; ./norvel c; echo rc=$?");
    ASSERT_TRUE(tmux.WaitFor("file: IN.IDX"));
    tmux.Resize(80, height);
    ASSERT_TRUE(AnswerInTurn(tmux, {{"", "", "Enter"},
                                    {"[y,n]", "n"},
                                    {"lightened index file? [y,n]", "n"},
                                    {"[d/k/r/c]", "k"},
                                    {"DoedelDelay [0..255]     10", "", "Enter"},
                                    {"rc=0"}}));
    const std::string screen = tmux.Screen();
    for (const char* row :
         {"   * input (SIMIBM.IDX) file: IN.IDX\n", "   * cataloger import file:   <none>",
          "   * index file:              <none>", "   * input file disposition:  KEEP\n"}) {
      EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;
    }
  }
}

// A conversion reads no key: the terminal keeps the shell's modes all
// along, so Ctrl-Z stops it, `bg` lets it go on unseen, `fg` lets the
// progress row go on where the cursor is, and Ctrl-\ quits.
TEST(TerminalRun, AConversionLeavesTheModesAloneAndObeysJobControl) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  int feed = testing::HeldFifo(dir, "FEED.IDX");  // lines wait in it; closing it ends them
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("stty -g > before; " + std::string(kConvertWithPid)))
      << tmux.Screen();
  Feed(feed, 1000);
  ASSERT_TRUE(tmux.WaitFor("Line 1000")) << tmux.Screen();
  EXPECT_EQ(testing::Capture("stty -g < " + tmux.Device()), ReadFile(dir / "before"));
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  // Continued in the background it converts, and draws nothing.
  ASSERT_TRUE(tmux.ClearAndRun("bg")) << tmux.Screen();
  Feed(feed, 1000);
  ASSERT_TRUE(WaitForState(Pid(dir), 'S'));  // waiting for more lines
  EXPECT_EQ(tmux.Screen().find("Line"), std::string::npos) << tmux.Screen();
  ASSERT_TRUE(tmux.ClearAndRun("fg")) << tmux.Screen();
  // In the foreground before the next lines come: `fg` sends no signal to
  // a running job, the lines wake it.
  ASSERT_TRUE(tmux.WaitFor("exec ./norvel'\n")) << tmux.Screen();
  Feed(feed, 1000);
  ASSERT_TRUE(tmux.WaitFor("Line 3000")) << tmux.Screen();
  tmux.Keys("'C-\\'");
  tmux.Command("s=$?; stty -g > after; echo quit=$s");
  ASSERT_TRUE(tmux.WaitFor("quit=131")) << tmux.Screen();
  ::close(feed);  // only now: the end of the input must not come first
  EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before"));
}

// With the output through a pipe each question is on the screen before its
// answer is typed: the dialog is drawn on the terminal the keys come from,
// and the pipe gets the run's own text, without the dialog and with no
// escape sequence.
TEST(TerminalRun, QuestionsShowThroughAPipe) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c | tee log; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"file: IN.IDX", "", "Enter"},
                                  {"[y,n]", "n"},
                                  {"lightened index file? [y,n]", "n"},
                                  {"[d/k/r/c]", "k"},
                                  {"DoedelDelay [0..255]     10", "", "Enter"},
                                  {"rc=0"}}));
  const std::string log = ReadFile(dir / "log");
  EXPECT_NE(log.find("Simtel20 index lightener"), std::string::npos) << log;
  EXPECT_EQ(log.find("[d/k/r/c]"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_NE(tmux.Screen().find("\"IN.IDX N <NONE>"), std::string::npos) << tmux.Screen();
}

// The text a pipe's reader gets only after the dialog is not lost when the
// run ends inside it: after Ctrl-C (to a `tee -i`, which outlives it), or
// a signal that ends the program, the log holds the banner, as it did
// when that went out before the dialog.
TEST(TerminalRun, ADialogEndedEarlyBehindAPipeLeavesTheBannerInTheLog) {
  const std::string banner = std::string("\nNORVEL    Pelmarin.   Version ") + norvel::kVersion +
                             "   30-Apr-1991\n"
                             "Simtel20 index lightener and cataloger export.   /? for help\n\n";
  for (const char* end : {"C-c", "TERM"}) {
    TempDir dir;
    std::string program = CopyProgram(dir);
    Tmux tmux(dir.path());
    ASSERT_TRUE(tmux.ClearAndRun(std::string("sh -c 'echo $$ > pid; exec ./norvel' | tee ") +
                                 (std::string(end) == "TERM" ? "" : "-i ") +
                                 "log; echo rc=${PIPESTATUS[0]}"))
        << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("* input (SIMIBM.IDX) file:")) << tmux.Screen();
    if (std::string(end) == "TERM") {
      ::kill(Pid(dir), SIGTERM);
    } else {
      tmux.Keys(end);
    }
    ASSERT_TRUE(tmux.WaitFor("rc=")) << end << "\n" << tmux.Screen();
    EXPECT_EQ(ReadFile(dir / "log"), banner) << end;
  }
}

// The terminal is never asked where its cursor is, so keys typed before
// the dialog starts are keys for its first field, not eaten by an answer.
TEST(TerminalRun, KeysTypedBeforeTheDialogReachItsField) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  ASSERT_EQ(::mkfifo((dir / "HOLD").c_str(), 0600), 0);
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("cat HOLD; ./norvel c; echo rc=$?")) << tmux.Screen();
  int hold = ::open((dir / "HOLD").c_str(), O_WRONLY | O_CLOEXEC);  // cat holds the start
  ASSERT_GE(hold, 0);
  tmux.Type("Q");
  ASSERT_TRUE(tmux.WaitFor("Q")) << tmux.Screen();  // echoed, waiting in the terminal
  ::close(hold);
  ASSERT_TRUE(tmux.WaitFor("input (SIMIBM.IDX) file: Q\n")) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
}

// Keys typed right behind the dialog's last answer are the shell's: the
// dialog reads no key it does not use.
TEST(TerminalRun, KeysTypedAfterTheLastAnswerReachTheShell) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"file: IN.IDX", "", "Enter"},
                                  {"[y,n]", "n"},
                                  {"lightened index file? [y,n]", "n"},
                                  {"[d/k/r/c]", "k"},
                                  {"DoedelDelay [0..255]     10"}}));
  tmux.Keys("Enter 'echo typed-$((6 * 7))' Enter");  // in one go
  ASSERT_TRUE(tmux.WaitFor("typed-42")) << tmux.Screen();
}

TEST(TerminalRun, StoppedAndBroughtBack) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("stty -g > before; " + std::string(kWithPid))) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX"));
  ::kill(Pid(dir), SIGTSTP);
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  tmux.Command("stty -g > stopped; echo sa''ved");  // the command line itself never matches
  ASSERT_TRUE(tmux.WaitFor("saved"));
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "stopped"));
  EXPECT_TRUE(tmux.CursorVisible());
  tmux.Command("fg");
  // Back: the row drawn again at the cursor, with the modes taken first.
  ASSERT_TRUE(tmux.WaitForTimes("file: IN.IDX", 2)) << tmux.Screen();
  // Raw again: one key replaces the proposed path at once, without Enter
  // (an echo of the shell's modes would leave "QN.IDX").
  tmux.Type("Q");
  ASSERT_TRUE(tmux.WaitFor("file: Q\n")) << tmux.Screen();
  tmux.Keys("C-c");
  // The ^C drops the keys typed ahead: the next command only after it.
  ASSERT_TRUE(tmux.WaitFor("file: Q^C")) << tmux.Screen();
  tmux.Command("s=$?; stty -g > after; echo rc=$s");
  ASSERT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
  // And the shell's modes back once it ended.
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after"));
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
  ASSERT_TRUE(tmux.ClearAndRun("sh run.sh")) << tmux.Screen();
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
    char state;         // of the process then
  } cases[] = {
      {"/dev/zero", "Line 0", 'R'},      // a line that never ends
      {"FEED.IDX", "/? for help", 'S'},  // a FIFO that no one writes to
  };
  for (const auto& c : cases) {
    Configure(program, std::string(c.input) + " Y CAT.TXT N <NONE> KEEP 10");
    // The last case's pid and screen are still there until the shell gets
    // to the command: its pid file goes first, and the new one, written
    // after the clear, marks the new run.
    std::filesystem::remove(dir / "pid");
    ASSERT_TRUE(tmux.ClearAndRun(std::string(kConvertWithPid) + "; echo rc=$?")) << tmux.Screen();
    const int pid = Pid(dir);
    ASSERT_TRUE(tmux.WaitFor(c.shows)) << c.input;
    // Inside the wait: reading a line that never ends, or blocked on the FIFO.
    ASSERT_TRUE(WaitForState(pid, c.state)) << c.input;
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
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c; echo rc=$?")) << tmux.Screen();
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
