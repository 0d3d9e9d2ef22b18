// What the program sends to a real terminal: the escapes the user asked
// for (TERM, NO_COLOR), the progress row in frames, and a narrow terminal.
#include <gtest/gtest.h>

#include <regex>

#include <unistd.h>

#include "support/program.h"

namespace norvel {
namespace {

using testing::Configure;
using testing::CopyProgram;
using testing::ReadFile;
using testing::SourceFile;
using testing::TempDir;
using testing::Tmux;
using testing::WriteFile;

// A million short lines, made here rather than kept.
void WriteMillionLines(const std::string& path) {
  std::string lines;
  lines.reserve(2'000'000);
  for (int i = 0; i < 1'000'000; ++i) lines += "x\n";
  WriteFile(path, lines);
}

// The bytes the program sent to the terminal for `command`: the shell's
// own escapes (bracketed paste) are turned off first, the output is
// marked at both ends.
std::string BytesOf(Tmux& tmux, const TempDir& dir, const std::string& command) {
  std::string file = dir / "pane.bin";
  std::filesystem::remove(file);
  tmux.Record(file);
  tmux.Command("echo BE''GIN; " + command + "; echo E''ND");
  EXPECT_TRUE(tmux.WaitFor("END\n")) << tmux.Screen();
  const std::string all = testing::RecordingUpTo(file, "END\r\n");
  std::size_t begin = all.find("BEGIN\r\n");
  std::size_t end = all.find("END\r\n");
  EXPECT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end) << all;
  return begin == std::string::npos || end == std::string::npos || begin > end
             ? std::string()
             : all.substr(begin + 7, end - begin - 7);
}

TEST(TerminalOutput, EscapesAsTheUserAsked) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'; clear");
  const std::regex colour("\x1b\\[[0-9;]*m");
  struct Case {
    const char* environment;
    bool escapes, colours;
  } cases[] = {
      {"env -u TERM", false, false}, {"TERM=", false, false},   {"TERM=dumb", false, false},
      {"NO_COLOR=1", true, false},   {"NO_COLOR=", true, true}, {"", true, true},
  };
  for (const Case& c : cases) {
    std::string bytes = BytesOf(tmux, dir, std::string(c.environment) + " ./norvel");
    SCOPED_TRACE(c.environment);
    EXPECT_NE(bytes.find("300 lines have been processed"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find('\x1b') != std::string::npos, c.escapes) << bytes;
    EXPECT_EQ(std::regex_search(bytes, colour), c.colours) << bytes;
    // BEL is no escape: the closing bells ring everywhere.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 2) << bytes;
  }
}

// At DoedelDelay 1 every line is a step; only one state of the row per
// frame reaches the terminal, and the last shows the true count.
TEST(TerminalOutput, AMillionLinesSendFewBytes) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteMillionLines(dir / "BIG.IDX");
  Configure(program, "BIG.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'; clear");
  std::string bytes = BytesOf(tmux, dir, "./norvel");
  EXPECT_LT(bytes.size(), 300'000u);
  EXPECT_NE(bytes.find("1000000  "), std::string::npos);
  EXPECT_NE(tmux.Screen().find("1000000 lines have been processed"), std::string::npos);
}

// Lines that trickle in one by one are frames too: a read that waits shows
// the row only when no line comes within the frame, so the terminal gets at
// most one state of the row in each 40 ms, however the lines arrive.
TEST(TerminalOutput, LinesThatTrickleInSendOneStateAFrame) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'; clear");
  std::string file = dir / "pane.bin";
  tmux.Record(file);
  tmux.Command("./norvel; echo E''ND");
  ASSERT_TRUE(tmux.WaitFor("Line 0"));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(::write(feed, "x\n", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ::close(feed);
  ASSERT_TRUE(tmux.WaitFor("END\n")) << tmux.Screen();
  const std::string all = testing::RecordingUpTo(file, "END\r\n");
  std::size_t from = all.find("Line 0"), to = all.find("400 lines have been processed");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << all;
  // Every write after the first starts again at the row's first column.
  long states = 0;
  for (std::size_t i = from; i < to; ++i) states += all[i] == '\r' && all[i + 1] != '\n';
  const long frames = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 40;
  EXPECT_LE(states, frames + 3) << all.substr(from, to - from);
}

// The progress row is cut at the width: at 12 columns it never wraps, so
// the screen does not scroll for it.
TEST(TerminalOutput, ANarrowTerminalKeepsOneProgressRow) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteMillionLines(dir / "BIG.IDX");
  Configure(program, "BIG.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path(), 12);
  tmux.Command("clear");
  tmux.Command("./norvel; echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_EQ(tmux.HistorySize(), 0) << tmux.Screen();
}

}  // namespace
}  // namespace norvel
