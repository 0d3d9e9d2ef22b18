// Signals through the real program in a terminal, and the keys that send
// them elsewhere: Ctrl-C and SIGTERM end a run with the terminal and the
// settings as they were; at a question Ctrl-Z and Ctrl-\\ are keys that
// are ignored; a dialog stopped from outside takes single keys again once
// it is brought back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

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
using testing::kWithPid;
using testing::Pid;
using testing::ReadFile;
using testing::StateOf;
using testing::TempDir;
using testing::Tmux;
using testing::WaitForState;
using testing::WriteFile;

TEST(Signals, CtrlCAndSigtermLeaveTheTerminalAndTheBlockAlone) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  std::string fifo = dir / "FEED.IDX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int feed = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 10");
  std::string configured = ReadFile(program);
  Tmux tmux(dir.path());

  // During a conversion.
  ASSERT_TRUE(tmux.ClearAndRun("stty -g > before; ./norvel; s=$?; stty -g > after1; echo rc1=$s"))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Line 0"));
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += testing::kOneRecord;
  ASSERT_EQ(::write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(tmux.WaitFor("Line 100"));
  tmux.Keys("C-c");
  ASSERT_EQ(::write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(tmux.WaitFor("rc1=255")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("^C"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after1"));

  // During the dialog.
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c; s=$?; stty -g > after2; echo rc2=$s")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: FEED.IDX"));
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("rc2=255")) << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after2"));

  // SIGTERM in the dialog.
  ASSERT_TRUE(tmux.ClearAndRun(
      "sh -c 'echo $$ > pid; exec ./norvel c'; s=$?; stty -g > after3; echo rc3=$s"))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: FEED.IDX")) << tmux.Screen();
  ::kill(std::stoi(ReadFile(dir / "pid")), SIGTERM);
  ASSERT_TRUE(tmux.WaitFor("rc3=143")) << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after3"));
  EXPECT_TRUE(ReadFile(program) == configured);
  ::close(feed);
}

// The dialog reads its keys with the terminal's suspend and quit keys
// switched off: Ctrl-Z and Ctrl-\\ are keys, and ignored ones, in a path
// field and at a choice. The run neither stops nor quits, the field keeps
// its text, the choice waits for its own key.
TEST(Signals, CtrlZAndCtrlBackslashAtAQuestionAreIgnoredKeys) {
  TempDir dir;
  const std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun(std::string(kWithPid) + "; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX"));
  const int pid = Pid(dir);
  tmux.Keys("C-z");
  tmux.Keys("'C-\\'");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("create import file for disk cataloger? [y,n]")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("   * input (SIMIBM.IDX) file: IN.IDX\n"), std::string::npos)
      << tmux.Screen();
  tmux.Keys("C-z");
  tmux.Keys("'C-\\'");
  tmux.Type("n");  // taken only if the keys before it neither stopped nor ended the run
  ASSERT_TRUE(tmux.WaitFor("lightened index file? [y,n]")) << tmux.Screen();
  EXPECT_NE(StateOf(pid), 'T');
  ASSERT_TRUE(AnswerInTurn(
      tmux,
      {{"", "n"}, {"[d/k/r/c]", "k"}, {"DoedelDelay [0..255]     10", "", "Enter"}, {"rc=0"}}));
  const std::string screen = tmux.Screen();
  EXPECT_EQ(screen.find("Stopped"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Quit"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"IN.IDX N <NONE>\n N <NONE> KEEP 10\""), std::string::npos) << screen;
}

// Stopped from outside at a choice (kill -TSTP), then brought back with
// `fg`: the dialog takes its keys one by one again, so a single key
// answers, without Enter, as it did before the stop.
TEST(Signals, ADialogStoppedFromOutsideTakesASingleKeyOnceBroughtBack) {
  TempDir dir;
  const std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun(std::string(kWithPid))) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"file: IN.IDX", "", "Enter"}}));
  const std::string question = "create import file for disk cataloger? [y,n]";
  ASSERT_TRUE(tmux.WaitFor(question));
  const int pid = Pid(dir);
  ASSERT_TRUE(WaitForState(pid, 'S'));  // waiting for the key
  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  ASSERT_TRUE(WaitForState(pid, 'T'));
  tmux.Command("fg");
  // Back: the question drawn again at the cursor, the modes taken first.
  ASSERT_TRUE(tmux.WaitForTimes(question, 2)) << tmux.Screen();
  tmux.Type("n");  // one key, no Enter: the shell's modes would hold it for a line
  ASSERT_TRUE(tmux.WaitFor("lightened index file? [y,n]")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"", "n"},
                                  {"[d/k/r/c]", "k"},
                                  {"DoedelDelay [0..255]     10", "", "Enter"},
                                  {"KEEP 10\""}}));
  tmux.Command("echo rc=$?");  // that of `fg`: the job's
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
}

}  // namespace
}  // namespace norvel
