// The tests' terminals: each answers a query as a terminal does, and
// whatever a test does, nothing its shell started outlives it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/terminals.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TerminalKind;

class TerminalsFixture : public testing::OnEachTerminal {};

// A program that asks where the cursor is gets the answer on its input.
TEST_P(TerminalsFixture, AnswersWhereTheCursorIs) {
  TempDir dir;
  auto terminal = testing::OpenTerminal(GetParam(), dir.path());
  // Echo off before the question: an answer may come before `read` starts.
  terminal->Command(
      "clear; stty -echo; printf 'ab\\033[6n'; read -rdR at; stty echo; echo \" at=${at#*[}\"");
  EXPECT_TRUE(terminal->WaitFor("ab at=1;3")) << terminal->Screen();
}

// Static: the failing statement below may use no local.
TerminalKind kind_failing;
std::string pids_seen;
void FailWithJobsRunning() {
  TempDir dir;
  auto terminal = testing::OpenTerminal(kind_failing, dir.path());
  // One job in the background, one stopped, one in the foreground.
  terminal->Command(
      "sleep 600 & echo $! > pids; sleep 600 & echo $! >> pids; kill -STOP $!; "
      "sh -c 'echo $$ >> pids; exec sleep 600'");
  ASSERT_TRUE(terminal->WaitFor("exec sleep 600'\n")) << terminal->Screen();
  for (int i = 0; i < 400 && std::count(pids_seen.begin(), pids_seen.end(), '\n') < 3; ++i) {
    pids_seen = ReadFile(dir / "pids");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(terminal->WaitFor("never shown", 0)) << "the failure this test makes";
}

// Gone, or a zombie that nobody of ours has to reap.
bool Ended(int pid) {
  for (int i = 0; i < 500; ++i) {
    const std::vector<std::string> stat = testing::StatOf(pid);
    if (stat.empty() || stat[0] == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_P(TerminalsFixture, EndsAllItsShellStartedWhenItsTestFails) {
  kind_failing = GetParam();
  pids_seen.clear();
  EXPECT_FATAL_FAILURE(FailWithJobsRunning(), "the failure this test makes");
  std::istringstream pids(pids_seen);
  int count = 0;
  for (int pid; pids >> pid; ++count) EXPECT_TRUE(Ended(pid)) << pid;
  EXPECT_EQ(count, 3) << pids_seen;
}

INSTANTIATE_TEST_SUITE_P(, TerminalsFixture,
                         ::testing::Values(TerminalKind::kTmux, TerminalKind::kXtermJs,
                                           TerminalKind::kPyte),
                         [](const ::testing::TestParamInfo<TerminalKind>& kind) {
                           return std::string(NameOf(kind.param));
                         });

}  // namespace
}  // namespace norvel
