// The dialog and the progress row on terminals that answer a width change
// each in their own way: tmux re-wraps and pushes rows up into its history,
// the xterm.js engine re-wraps and puts new rows downward, pyte cuts rows
// and keeps only what fitted, as xterm does. Whatever the terminal does,
// the program writes over no row but the current line's own, and the cursor
// ends where the next key goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/version.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/terminals.h"

namespace norvel {
namespace {

using testing::CopyProgram;
using testing::TempDir;
using testing::Terminal;
using testing::TerminalKind;

class TerminalKinds : public testing::OnEachTerminal {
 protected:
  std::unique_ptr<Terminal> Open(const TempDir& dir, int width = 80) {
    return testing::OpenTerminal(GetParam(), dir.path(), width);
  }
};

std::vector<std::string> RowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a terminal can still show of `row`, a row that stood whole on the
// screen before the window went `narrowest` columns wide and is `now` wide:
// one that re-wraps shows it whole (its first `now` cells on a row of their
// own), one that cuts keeps the cells that fitted.
bool ShowsRow(const Terminal& terminal, const std::string& screen, const std::string& row,
              int narrowest, int now) {
  const std::size_t cells =
      static_cast<std::size_t>(terminal.Rewraps() ? now : std::min(narrowest, now));
  const std::string kept = WithoutTrailingBlanks(row.substr(0, cells));
  for (const std::string& shown : RowsOf(screen)) {
    if (cells >= row.size() ? shown == kept : shown.rfind(kept, 0) == 0) return true;
  }
  return false;
}

// The text of the row the cursor stands on, and its column.
std::pair<std::string, int> CursorRow(Terminal& terminal) {
  const auto [x, y] = terminal.CursorAt();
  const std::vector<std::string> rows = RowsOf(terminal.Screen());
  return {y >= 0 && y < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(y)] : "?", x};
}

const std::string kInputRow = "   * input (SIMIBM.IDX) file: SIMIBM.IDX";

struct Question {
  const char* name;
  std::vector<std::pair<std::string, std::string>> answers;  // wait for, then type
  std::string waits;                                         // the question on the screen
};

// The first path field with a text typed, the second one with a text that
// fills its line to 40 cells, and the y/n question between them.
const Question kFirstField = {"first path field", {{"file:", "SIMIBM.IDX"}}, "file: SIMIBM.IDX"};
const Question kSecondField = {
    "second path field",
    {{"file:", "SIMIBM.IDX\r"}, {"[y,n]", "y"}, {"import file:", "SIMIBM.CAT"}},
    "import file:   SIMIBM.CAT"};
const Question kYesNo = {"y/n question", {{"file:", "SIMIBM.IDX\r"}}, "cataloger? [y,n]"};

// Starts a program that was never configured after three rows of the
// shell's and holds it at `question`.
bool AtQuestion(Terminal& terminal, const Question& question) {
  terminal.Command("clear; seq 3; ./norvel; echo rc=$?");
  for (const auto& [shows, typed] : question.answers) {
    if (!terminal.WaitFor(shows)) return false;
    terminal.Type(typed);
  }
  return terminal.WaitFor(question.waits) && terminal.Settle();
}

struct Narrowing {
  const Question* question;
  std::vector<int> widths;  // one after the other, from 80
  std::vector<std::string> kept;
};

void ExpectRowsKept(const Narrowing& c, Terminal& terminal) {
  SCOPED_TRACE(c.question->name);
  ASSERT_TRUE(AtQuestion(terminal, *c.question)) << terminal.Screen();
  const auto before = CursorRow(terminal);
  int narrowest = 80;
  for (int width : c.widths) {
    ASSERT_TRUE(terminal.Resize(width, 25)) << width;
    narrowest = std::min(narrowest, width);
    const std::string screen = terminal.Screen();
    for (const std::string& row : c.kept) {
      EXPECT_TRUE(ShowsRow(terminal, screen, row, narrowest, width))
          << "at " << width << " columns, \"" << row << "\" is gone:\n"
          << screen;
    }
  }
  if (c.widths.back() == 80) {
    // The line in progress may have begun afresh on another row; its text
    // and the cursor's column are as before.
    EXPECT_EQ(CursorRow(terminal), before) << terminal.Screen();
  }
}

// Narrowing at a question and widening again leaves the rows above it,
// and the cursor ends behind the line's text.
TEST_P(TerminalKinds, ANarrowingAtTheFirstFieldKeepsTheRowsAbove) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  ExpectRowsKept({&kFirstField, {40, 80}, {"Please enter complete path and filenames"}}, *terminal);
}

TEST_P(TerminalKinds, ANarrowingAtTheSecondFieldKeepsTheFirstAnswer) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  ExpectRowsKept({&kSecondField, {40, 80}, {kInputRow}}, *terminal);
}

TEST_P(TerminalKinds, ThirtyColumnsAtTheSecondFieldKeepTheNotice) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  ExpectRowsKept(
      {&kSecondField, {30, 80}, {"This program has not yet been configured.", kInputRow}},
      *terminal);
}

TEST_P(TerminalKinds, ANarrowingAtTheYesNoQuestionKeepsTheAnsweredRow) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  ExpectRowsKept({&kYesNo, {15, 33, 80}, {kInputRow}}, *terminal);
}

// A field's line of two rows narrowed step by step: the shell's rows and
// the banner above stay, in their order.
TEST_P(TerminalKinds, ALongFieldNarrowedLeavesTheShellsRowsAndTheBanner) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  const Question long_field = {
      "long field", {{"file:", std::string(40, 'A')}}, "file: " + std::string(40, 'A')};
  ASSERT_TRUE(AtQuestion(*terminal, long_field)) << terminal->Screen();
  const std::string banner = "NORVEL    Pelmarin.   Version 2.6   30-Apr-1991";
  int narrowest = 80;
  for (int width : {60, 45, 30, 22, 15, 10, 80}) {
    ASSERT_TRUE(terminal->Resize(width, 25)) << width;
    narrowest = std::min(narrowest, width);
    const std::vector<std::string> rows = RowsOf(terminal->History());
    auto first = std::find(rows.begin(), rows.end(), "1");
    ASSERT_TRUE(first != rows.end() && rows.end() - first > 4) << width << "\n"
                                                               << terminal->History();
    EXPECT_EQ(first[1], "2") << width << "\n" << terminal->History();
    EXPECT_EQ(first[2], "3") << width << "\n" << terminal->History();
    EXPECT_EQ(first[3], "") << width << "\n" << terminal->History();
    EXPECT_TRUE(ShowsRow(*terminal, first[4] + "\n", banner, narrowest, width))
        << width << "\n"
        << terminal->History();
  }
}

void Feed(int fd, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "x\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// A conversion held on a FIFO, after three rows of the shell's: `meanwhile`
// changes the window while lines come in; once it is 80 wide again and the
// report stands, no row but the report's tells a line count, and the
// shell's rows are whole.
void ExpectNoStaleProgressRows(Terminal& terminal, const TempDir& dir,
                               const std::function<void(int feed)>& meanwhile) {
  const int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  testing::Configure(dir / "norvel", "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  terminal.Command("clear; seq 3; ./norvel; echo rc=$?");
  ASSERT_TRUE(terminal.WaitFor("Line 0")) << terminal.Screen();
  // Six digits: the row is 14 cells long.
  Feed(feed, 100000);
  ASSERT_TRUE(terminal.WaitFor("Line 100000")) << terminal.Screen();
  meanwhile(feed);
  ASSERT_TRUE(terminal.Resize(80, 25));
  Feed(feed, 1);
  ::close(feed);
  ASSERT_TRUE(terminal.WaitFor("rc=0")) << terminal.Screen();
  const std::string shown = terminal.History();
  const std::vector<std::string> rows = RowsOf(shown);
  auto first = std::find(rows.begin(), rows.end(), "1");
  ASSERT_TRUE(first != rows.end() && rows.end() - first > 3) << shown;
  EXPECT_EQ(first[1], "2") << shown;
  EXPECT_EQ(first[2], "3") << shown;
  const int stale =
      static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
        return row.find("Line ") != std::string::npos;
      }));
  EXPECT_EQ(stale, 0) << shown;
  EXPECT_NE(shown.find("lines have been processed into file CAT.TXT"), std::string::npos) << shown;
}

// Resizes a few milliseconds apart, down to 13 columns, while lines come.
TEST_P(TerminalKinds, ABurstOfResizesDuringAConversionLeavesNoProgressRow) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  ExpectNoStaleProgressRows(*terminal, dir, [&](int feed) {
    const int widths[] = {13, 40, 21, 80, 17, 60, 13, 33};
    for (int i = 0; i < 64; ++i) {
      terminal->ResizeNow(widths[i % 8], 25);
      Feed(feed, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  });
}

// One narrowing below the row's length, then a window wider than before.
TEST_P(TerminalKinds, OneNarrowingDuringAConversionLeavesNoProgressRow) {
  TempDir dir;
  CopyProgram(dir);
  auto terminal = Open(dir);
  ExpectNoStaleProgressRows(*terminal, dir, [&](int feed) {
    ASSERT_TRUE(terminal->Resize(13, 25));
    Feed(feed, 100);
    ASSERT_TRUE(terminal->WaitFor("Line 100100")) << terminal->Screen();
    ASSERT_TRUE(terminal->Resize(120, 25));
    Feed(feed, 100);
    ASSERT_TRUE(terminal->WaitFor("Line 100200")) << terminal->Screen();
  });
}

// Blocked in its wait for a key: all that was sent has been read.
bool WaitingForAKey(int pid) {
  for (int i = 0; i < 2000; ++i) {
    const std::vector<std::string> stat = testing::StatOf(pid);
    if (!stat.empty() && stat[0] == "S" &&
        testing::ReadFile("/proc/" + std::to_string(pid) + "/wchan").find("poll") !=
            std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int PidIn(const std::string& file) {
  for (int i = 0; i < 400 && testing::ReadFile(file).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::stoi(testing::ReadFile(file));
}

// The bytes of a key one by one, `gap_ms` apart, as a slow link delivers
// them; the first once the program has read all before it.
void SendSlowly(Terminal& terminal, int pid, const std::string& bytes, int gap_ms) {
  ASSERT_TRUE(WaitingForAKey(pid)) << terminal.Screen();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    terminal.Type(bytes.substr(i, 1));
  }
}

// Cursor keys whose bytes come 100 and 400 ms apart are those keys: no
// "[D" in a field or in the settings, the Left at the disposition is KEEP
// (its scan code is "K") where its "D" would be DELETE, and a DoedelDelay
// typed before a Left is kept.
TEST_P(TerminalKinds, CursorKeysSentSlowlyAreThoseKeys) {
  for (int gap : {100, 400}) {
    SCOPED_TRACE(gap);
    TempDir dir;
    testing::Configure(CopyProgram(dir), "IN.IDX N <NONE> N <NONE> KEEP 10");
    auto terminal = Open(dir);
    terminal->Command("clear; sh -c 'echo $$ > pid; exec ./norvel c'; echo rc=$?");
    ASSERT_TRUE(terminal->WaitFor("file: IN.IDX")) << terminal->Screen();
    const int pid = PidIn(dir / "pid");
    SendSlowly(*terminal, pid, "\x1b[D", gap);
    ASSERT_TRUE(WaitingForAKey(pid));
    terminal->Type("Z");
    ASSERT_TRUE(terminal->WaitFor("file: IN.IDZX")) << terminal->Screen();
    terminal->Keys("Enter n n");
    ASSERT_TRUE(terminal->WaitFor("[d/k/r/c]")) << terminal->Screen();
    SendSlowly(*terminal, pid, "\x1b[D", gap);
    ASSERT_TRUE(WaitingForAKey(pid));
    terminal->Type("12");
    ASSERT_TRUE(terminal->WaitFor("DoedelDelay [0..255]     12")) << terminal->Screen();
    SendSlowly(*terminal, pid, "\x1b[D", gap);
    ASSERT_TRUE(WaitingForAKey(pid));
    terminal->Type("3");
    terminal->Keys("Enter");
    ASSERT_TRUE(terminal->WaitFor("rc=0")) << terminal->Screen();
    const std::string screen = terminal->Screen();
    EXPECT_NE(screen.find("input file disposition:  KEEP"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\"IN.IDZX N <NONE>"), std::string::npos) << screen;
    EXPECT_NE(screen.find("KEEP 132\""), std::string::npos) << screen;
    EXPECT_EQ(screen.find("[D"), std::string::npos) << screen;
  }
}

// A name typed at a person's pace right after Esc is that name, though
// its O could begin an "Esc O" key: no letter of one follows.
TEST_P(TerminalKinds, ANameTypedRightAfterEscIsThatName) {
  TempDir dir;
  testing::Configure(CopyProgram(dir), "IN.IDX N <NONE> N <NONE> KEEP 10");
  auto terminal = Open(dir);
  terminal->Command("clear; sh -c 'echo $$ > pid; exec ./norvel c'; echo rc=$?");
  ASSERT_TRUE(terminal->WaitFor("file: IN.IDX")) << terminal->Screen();
  const int pid = PidIn(dir / "pid");
  terminal->Type("XY");
  ASSERT_TRUE(terminal->WaitFor("file: XY")) << terminal->Screen();
  // Esc starts the field again, its cursor back at the end: then it acted.
  auto cursor_at = [&](std::pair<int, int> where) {
    for (int i = 0; i < 400 && terminal->CursorAt() != where; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return terminal->CursorAt() == where;
  };
  const std::pair<int, int> end = terminal->CursorAt();
  terminal->Keys("Left");
  ASSERT_TRUE(cursor_at({end.first - 1, end.second})) << terminal->Screen();
  terminal->Type("\x1b");
  ASSERT_TRUE(cursor_at(end)) << terminal->Screen();
  SendSlowly(*terminal, pid, "OUT.IDX", 100);
  ASSERT_TRUE(terminal->WaitFor("file: OUT.IDX")) << terminal->Screen();
  terminal->Keys("Enter n n");
  ASSERT_TRUE(terminal->WaitFor("[d/k/r/c]")) << terminal->Screen();
  terminal->Type("k");
  terminal->Keys("Enter");
  ASSERT_TRUE(terminal->WaitFor("rc=0")) << terminal->Screen();
  const std::string screen = terminal->Screen();
  EXPECT_NE(screen.find("\"OUT.IDX N <NONE>"), std::string::npos) << screen;
}

// `norvel | tee log` whose tee starts reading only in the middle of the
// dialog: the terminal shows the dialog whole and in order, banner first,
// and what came through the pipe only after it; the log holds what the
// run wrote to standard output, as it always did.
TEST_P(TerminalKinds, ADialogBehindAPipeIsDrawnWholeHoweverLateItsReader) {
  TempDir dir;
  CopyProgram(dir);
  testing::WriteFile(dir / "SIMIBM.IDX", testing::SourceFile("examples/SIMIBM.IDX"));
  ASSERT_EQ(::mkfifo((dir / "HOLD").c_str(), 0600), 0);
  auto terminal = Open(dir);
  terminal->Command(
      "clear; ./norvel | sh -c 'echo $$ > teepid; cat HOLD > /dev/null; exec tee log'; "
      "echo rc=${PIPESTATUS[0]}");
  const int hold = ::open((dir / "HOLD").c_str(), O_WRONLY | O_CLOEXEC);  // the reader waits
  ASSERT_GE(hold, 0);
  ASSERT_TRUE(terminal->WaitFor("* input (SIMIBM.IDX) file:")) << terminal->Screen();
  terminal->Type("SIMIBM.IDX");
  terminal->Keys("Enter");
  ASSERT_TRUE(terminal->WaitFor("[y,n]")) << terminal->Screen();
  ::close(hold);
  // tee reads now: until it has written what the pipe held, or waits for more.
  const int tee = PidIn(dir / "teepid");
  for (int i = 0; i < 2000; ++i) {
    const std::vector<std::string> stat = testing::StatOf(tee);
    if (!testing::ReadFile(dir / "log").empty() ||
        (testing::ReadFile("/proc/" + std::to_string(tee) + "/comm") == "tee\n" && !stat.empty() &&
         stat[0] == "S")) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  terminal->Type("y");
  ASSERT_TRUE(terminal->WaitFor("* cataloger import file:")) << terminal->Screen();
  terminal->Type("CAT.TXT");
  terminal->Keys("Enter");
  ASSERT_TRUE(terminal->WaitFor("* create lightened index file? [y,n]")) << terminal->Screen();
  terminal->Type("n");
  ASSERT_TRUE(terminal->WaitFor("[d/k/r/c]")) << terminal->Screen();
  terminal->Type("k");
  ASSERT_TRUE(terminal->WaitFor("* DoedelDelay [0..255]")) << terminal->Screen();
  terminal->Type("10");
  terminal->Keys("Enter");
  ASSERT_TRUE(terminal->WaitFor("rc=0")) << terminal->Screen();
  const std::string banner = std::string("NORVEL    Pelmarin.   Version ") + norvel::kVersion +
                             "   30-Apr-1991\n"
                             "Simtel20 index lightener and cataloger export.   /? for help\n";
  const std::string report = "300 lines have been processed into file CAT.TXT\n";
  const std::string screen = terminal->Screen();
  EXPECT_EQ(screen.substr(0, screen.find("rc=0")),
            "\n" + banner +
                "\n"
                "This program has not yet been configured.\n"
                "\n"
                "Please enter complete path and filenames\n"
                "   * input (SIMIBM.IDX) file: SIMIBM.IDX\n"
                "   * cataloger import file:   CAT.TXT\n"
                "   * index file:              <none>\n"
                "   * input file disposition:  KEEP\n"
                "   * DoedelDelay [0..255]     10\n"
                "\n"
                "Configuration data changed. Current settings are:\n"
                "\"SIMIBM.IDX Y CAT.TXT\n"
                " N <NONE> KEEP 10\"\n"
                "\n"
                "\n"
                "\n" +
                banner + "\n" + report);
  EXPECT_EQ(testing::ReadFile(dir / "log"), "\n" + banner + "\n" + report);
}

INSTANTIATE_TEST_SUITE_P(, TerminalKinds,
                         ::testing::Values(TerminalKind::kTmux, TerminalKind::kXtermJs,
                                           TerminalKind::kPyte),
                         [](const ::testing::TestParamInfo<TerminalKind>& kind) {
                           return std::string(NameOf(kind.param));
                         });

}  // namespace
}  // namespace norvel
