// What the program sends to a real terminal: the escapes the user asked
// for (TERM, NO_COLOR), the progress row in frames, and a narrow terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/terminfo_entry.h"
#include "support/tmux.h"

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
  tmux.Command("bind 'set enable-bracketed-paste off'");
  ASSERT_TRUE(tmux.Clear()) << tmux.Screen();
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

// The cursor-shape sequence goes only to a terminal whose terminfo entry
// declares it (Ss), or, where the database has no entry, of a family known
// to take it; colours and the rest are sent to all. The dialog's first
// field shows a shape before it waits for its key (here the end of the
// keys).
TEST(TerminalOutput, CursorShapesOnlyWhereTheTerminalDeclaresThem) {
  TempDir dir;
  CopyProgram(dir);
  const std::string ti = dir / "ti";
  testing::WriteTerminfoEntry(ti, "oddterm",
                              testing::TerminfoEntry("oddterm", testing::kWithShapes));
  testing::WriteTerminfoEntry(ti, "xterm-plain",
                              testing::TerminfoEntry("xterm-plain", std::nullopt));
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'");
  ASSERT_TRUE(tmux.Clear()) << tmux.Screen();
  const std::regex shape("\x1b\\[[0-9] q");
  const std::regex colour("\x1b\\[[0-9;]*m");
  struct Case {
    const char* environment;
    bool shapes;
  } cases[] = {
      {"TERM=linux", false},
      {"TERM=vt100", false},
      {"TERM=xterm-256color", true},
      {"TERMINFO=ti TERM=oddterm", true},
      {"TERMINFO=ti TERM=xterm-plain", false},
      {"TERMINFO=ti TERM=kitty-new", true},
  };
  for (const Case& c : cases) {
    std::string bytes = BytesOf(tmux, dir, std::string(c.environment) + " ./norvel c < /dev/null");
    SCOPED_TRACE(c.environment);
    EXPECT_NE(bytes.find("input (SIMIBM.IDX) file: "), std::string::npos) << bytes;
    EXPECT_EQ(std::regex_search(bytes, shape), c.shapes) << bytes;
    EXPECT_TRUE(std::regex_search(bytes, colour)) << bytes;
    EXPECT_NE(bytes.find("\x1b[?25l"), std::string::npos) << bytes;  // hidden while drawing
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos) << bytes;  // and given back
  }
}

// The row of the screen that holds `text`, 0-based; -1 when none does.
int RowOf(const std::string& screen, const std::string& text) {
  std::size_t at = screen.find(text);
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::count(screen.begin(), screen.begin() + static_cast<long>(at), '\n'));
}

// Generous, as the screen waits are.
bool WaitForCursor(Tmux& tmux, std::pair<int, int> at) {
  for (int i = 0; i < 400 && tmux.CursorAt() != at; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return tmux.CursorAt() == at;
}

// On a dumb terminal, which has no move but the carriage return, the
// cursor still stands where the next key will go in: the row up to it is
// written again after each redraw.
TEST(TerminalOutput, ADumbTerminalsCursorStandsWhereTheEditIs) {
  TempDir dir;
  CopyProgram(dir);
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("TERM=dumb ./norvel c; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file:")) << tmux.Screen();
  const int row = RowOf(tmux.Screen(), "file:");
  const int field = 30;  // the label's width
  EXPECT_TRUE(WaitForCursor(tmux, {field, row}));
  tmux.Type("SIMIBM.IDX");
  ASSERT_TRUE(tmux.WaitFor("file: SIMIBM.IDX")) << tmux.Screen();
  EXPECT_TRUE(WaitForCursor(tmux, {field + 10, row}));
  tmux.Keys("Left Left Left");
  EXPECT_TRUE(WaitForCursor(tmux, {field + 7, row}));
  tmux.Type("Z");
  ASSERT_TRUE(tmux.WaitFor("file: SIMIBM.ZIDX")) << tmux.Screen();
  EXPECT_TRUE(WaitForCursor(tmux, {field + 8, row}));
  tmux.Keys("BSpace Home Right");
  ASSERT_TRUE(tmux.WaitFor("file: SIMIBM.IDX\n")) << tmux.Screen();
  EXPECT_TRUE(WaitForCursor(tmux, {field + 1, row}));
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
}

// At DoedelDelay 1 every line is a step; only one state of the row per
// frame reaches the terminal, and the last shows the true count.
TEST(TerminalOutput, AMillionLinesSendFewBytes) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteMillionLines(dir / "BIG.IDX");
  Configure(program, "BIG.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'");
  ASSERT_TRUE(tmux.Clear()) << tmux.Screen();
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
  tmux.Command("bind 'set enable-bracketed-paste off'");
  ASSERT_TRUE(tmux.Clear()) << tmux.Screen();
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
  std::size_t from = all.find("ine 0"), to = all.find("400 lines have been processed");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << all;
  // Every state of the row is drawn from its first column.
  long states = 0;
  for (std::size_t at = from; (at = all.find("\rL\x1b[Jine ", at)) < to; ++at) ++states;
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
  ASSERT_TRUE(tmux.Clear()) << tmux.Screen();
  tmux.Command("./norvel; echo rc=$?");
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_EQ(tmux.HistorySize(), 0) << tmux.Screen();
}

void Feed(int fd, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "x\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The rows of a text, each without its line end.
std::vector<std::string> RowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// What stood on the screen before a conversion stays whole, whatever the
// window and the keyboard do meanwhile: every frame of the progress row is
// drawn from its first column on the row where the terminal's cursor is,
// never by moving to a row. The run is held on a FIFO while the window is
// made shorter and taller again, resized many times in a burst, made
// narrower than the row and wide again, stopped and brought back, and an
// Enter is typed (the terminal echoes it, since a
// conversion leaves the modes alone).
TEST(TerminalOutput, AConversionWritesOnlyOnItsOwnRow) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  tmux.Command("seq 30; ./norvel");  // a stopped job lets the shell go on: no status here
  ASSERT_TRUE(tmux.WaitFor("Line 0"));
  int fed = 0;
  auto step = [&](auto&& change) {
    change();
    Feed(feed, 100);
    fed += 100;
    return tmux.WaitFor("Line " + std::to_string(fed));
  };
  ASSERT_TRUE(step([] {})) << tmux.Screen();
  ASSERT_TRUE(step([&] { tmux.Resize(80, 12); })) << tmux.Screen();
  ASSERT_TRUE(step([&] { tmux.Resize(80, 25); })) << tmux.Screen();
  ASSERT_TRUE(step([&] {
    for (int i = 0; i < 40; ++i) tmux.Resize(80, 14 + i % 12, false);
    tmux.Resize(80, 25);
  })) << tmux.Screen();
  ASSERT_TRUE(step([&] { tmux.Resize(8, 25); })) << tmux.Screen();  // narrower than the row
  ASSERT_TRUE(step([&] { tmux.Resize(80, 25); })) << tmux.Screen();
  ASSERT_TRUE(step([&] {
    tmux.Keys("C-z");  // stopped, then brought back: the shell writes rows meanwhile
    ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
    tmux.Command("fg");
  })) << tmux.Screen();
  ASSERT_TRUE(step([&] { tmux.Keys("Enter"); })) << tmux.Screen();
  ::close(feed);
  const std::string report = std::to_string(fed) + " lines have been processed into file CAT.TXT";
  ASSERT_TRUE(tmux.WaitFor(report)) << tmux.Screen();

  const std::vector<std::string> rows = RowsOf(tmux.History());
  auto first = std::find(rows.begin(), rows.end(), "1");
  ASSERT_NE(first, rows.end()) << tmux.History();
  for (int n = 1; n <= 30; ++n, ++first) {
    ASSERT_NE(first, rows.end());
    EXPECT_EQ(*first, std::to_string(n)) << tmux.History();
  }
  EXPECT_EQ(*first, "") << tmux.History();
  EXPECT_EQ(first[1].rfind("NORVEL    Pelmarin.", 0), 0u) << tmux.History();
  EXPECT_NE(std::find(rows.begin(), rows.end(), report), rows.end()) << tmux.History();
  // The row the echoed Enter left behind is a whole frame too.
  for (const std::string& row : rows) {
    std::size_t at = row.find("Line ");
    if (at != std::string::npos) {
      EXPECT_EQ(at, 0u) << tmux.History();
    }
  }
}

// A progress frame switches the terminal's wrap at the right margin off
// while it is written, and only where the terminal's entry declares the
// switch; every frame switches it on again, and so does every way out, a
// signal in the middle of a conversion too.
TEST(TerminalOutput, TheWrapIsOffOnlyWhileAFrameIsWrittenAndOnlyWhereDeclared) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT N <NONE> KEEP 1");
  const std::string ti = dir / "ti";
  testing::WriteTerminfoEntry(ti, "xterm-plain",
                              testing::TerminfoEntry("xterm-plain", std::nullopt));
  Tmux tmux(dir.path());
  tmux.Command("bind 'set enable-bracketed-paste off'; clear");
  struct Case {
    const char* environment;
    bool switched;
  } cases[] = {
      {"TERM=xterm-256color", true},
      {"TERM=linux", true},
      {"TERMINFO=ti TERM=xterm-plain", false},
      {"TERM=dumb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const std::string bytes = BytesOf(tmux, dir, std::string(c.environment) + " ./norvel");
    EXPECT_NE(bytes.find("300 lines have been processed"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\x1b[?7l") != std::string::npos, c.switched) << bytes;
    // Each switch off is undone before the next and before the end.
    for (std::size_t off = bytes.find("\x1b[?7l"); off != std::string::npos;
         off = bytes.find("\x1b[?7l", off + 1)) {
      const std::size_t on = bytes.find("\x1b[?7h", off);
      ASSERT_NE(on, std::string::npos) << bytes;
      EXPECT_GT(bytes.find("\x1b[?7l", off + 1), on) << bytes;
    }
    EXPECT_TRUE(tmux.WrapOn());
  }
  // Ended by a signal in the middle of the conversion.
  int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  ASSERT_TRUE(tmux.ClearAndRun("sh -c 'echo $$ > pid; exec ./norvel'; echo rc=$?"))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Line 0")) << tmux.Screen();
  Feed(feed, 150);
  ASSERT_TRUE(tmux.WaitFor("Line 100")) << tmux.Screen();
  const pid_t pid = std::stoi(ReadFile(dir / "pid"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor("rc=143")) << tmux.Screen();
  ::close(feed);
  EXPECT_TRUE(tmux.WrapOn());
}

// A window made narrower than the progress row and wide again, once and in
// bursts while frames are drawn, leaves no copy of the row on the screen:
// whatever the terminal re-wrapped goes with the next frame, and the report
// takes the one row there is.
TEST(TerminalOutput, AProgressRowNarrowedBelowItsLengthLeavesNoCopy) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Line 0")) << tmux.Screen();
  int fed = 0;
  auto more = [&](int lines) {
    Feed(feed, lines);
    fed += lines;
  };
  for (int round = 0; round < 3; ++round) {
    tmux.Resize(8, 25);  // the row reads "Line 100  |" by now
    more(100);
    ASSERT_TRUE(tmux.WaitFor("Line " + std::to_string(fed))) << tmux.Screen();
    tmux.Resize(120, 25);
    more(100);
    ASSERT_TRUE(tmux.WaitFor("Line " + std::to_string(fed))) << tmux.Screen();
    for (int i = 0; i < 30; ++i) {
      tmux.Resize(6 + (i * 17) % 70, 25, false);
      more(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tmux.Resize(80, 25);
    more(70);
    ASSERT_TRUE(tmux.WaitFor("Line " + std::to_string(fed))) << tmux.Screen();
  }
  ::close(feed);
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  const std::string shown = tmux.History();
  EXPECT_NE(shown.find(std::to_string(fed) + " lines have been processed"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("Line "), std::string::npos) << shown;
}

}  // namespace
}  // namespace norvel
