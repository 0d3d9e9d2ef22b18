#include "platform/terminal/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <ios>
#include <string>
#include <vector>

#include "platform/base/runtime.h"
#include "platform/terminal/console_sinks.h"
#include "support/output_pipe.h"
#include "support/screen.h"
#include "support/vt_screen.h"

namespace norvel {
namespace {

using testing::DrainPipe;
using testing::NextFrame;
using testing::ScriptedKeys;
using testing::TestConsole;

TEST(Console, CursorModelWrapsScrollsAndIgnoresMovesOutside) {
  TestConsole t({}, 10, 3);
  Console& c = t.console;
  c.WriteText("0123456789");  // the last column: wraps to the next row at once
  EXPECT_EQ(c.CursorColumn(), 1);
  EXPECT_EQ(c.CursorRow(), 2);
  c.WriteText("ab\bX");  // backspace one column left
  EXPECT_EQ(t.screen.Row(2), "aX");
  c.MoveCursor(11, 1);  // outside: ignored
  c.MoveCursor(5, 0);
  EXPECT_EQ(c.CursorColumn(), 3);
  EXPECT_EQ(c.CursorRow(), 2);
  c.WriteLine();
  c.WriteLine("row3");  // the line feed on the bottom row scrolls
  EXPECT_EQ(c.CursorRow(), 3);
  EXPECT_EQ(t.screen.Row(1), "aX");
  EXPECT_EQ(t.screen.Row(2), "row3");
  EXPECT_EQ(t.screen.Row(3), "");
  c.MoveCursor(10, 3);
  c.WriteText("Z");  // a wrap on the bottom row scrolls too
  EXPECT_EQ(t.screen.Row(2), std::string(9, ' ') + "Z");
  EXPECT_EQ(c.CursorRow(), 3);
  EXPECT_EQ(c.CursorColumn(), 1);
  c.WriteText("x", 4);  // a width puts blanks first
  EXPECT_EQ(t.screen.Row(3), "   x");
  c.WriteText("\x1b");  // a control code is shown, never sent on
  EXPECT_EQ(t.screen.Row(3), "   x?");
}

TEST(Console, ColoursAndCursorShapes) {
  TestConsole t;
  t.console.SetTextColor(12);
  t.console.WriteText("a");
  t.console.SetTextColor(10);
  t.console.WriteText("b");
  t.console.RestoreNormalColor();
  t.console.WriteText("c");
  EXPECT_EQ(t.screen.ColorAt(1, 1), 12);
  EXPECT_EQ(t.screen.ColorAt(2, 1), 10);
  EXPECT_EQ(t.screen.ColorAt(3, 1), -1);
  struct Case {
    std::uint16_t shape;
    CursorLook look;
  } cases[] = {{kNoCursor, CursorLook::kHidden},   {kUnderlineCursor, CursorLook::kUnderline},
               {kBlockCursor, CursorLook::kBlock}, {0x2000, CursorLook::kHidden},
               {0x0705, CursorLook::kHidden},      {0x0407, CursorLook::kUnderline}};
  for (const auto& c : cases) {
    t.console.SetCursorShape(c.shape);
    EXPECT_EQ(t.screen.look, c.look) << std::hex << c.shape;
  }
}

TEST(Console, BreakWritesCaretCAndEndsWith255) {
  volatile std::sig_atomic_t flag = 0;
  TestConsole t("abc");
  t.console.WatchBreak(&flag);
  t.console.WriteText("Line 5");
  flag = 1;
  EXPECT_EQ(testing::EndStatusOf([&] { t.console.ReadRawKey(); }), 255);
  EXPECT_EQ(t.screen.Row(1), "Line 5^C");
  EXPECT_EQ(t.console.CursorRow(), 2);
  EXPECT_EQ(t.keys.left(), 0u);  // waiting keys were dropped
}

// Keys typed during a conversion are the shell's: a break there (`kill
// -INT`; a Ctrl-C's own flush is the terminal's) leaves them. Flushing them
// from the background would also stop the job (SIGTTOU) instead of ending it.
TEST(Console, ABreakWhileNoKeyIsReadLeavesTheKeys) {
  volatile std::sig_atomic_t flag = 0;
  TestConsole t("ls\r");
  t.console.WatchBreak(&flag);
  t.console.WriteText("Line 5");
  flag = 1;
  EXPECT_EQ(testing::EndStatusOf([&] { t.console.WriteText("0"); }), 255);
  EXPECT_EQ(t.screen.Row(1), "Line 5^C");
  EXPECT_EQ(t.keys.left(), 3u);
}

TEST(Console, BreakGoesAfterTheRowsTextAndWaitsWhileHeld) {
  volatile std::sig_atomic_t flag = 0;
  TestConsole t;
  t.console.WatchBreak(&flag);
  t.console.WriteText("file: SIMIBM.IDX   ");  // a field, blanks after its text
  t.console.MoveCursor(8, 1);                  // the cursor within the text
  t.console.HoldBreak();
  flag = 1;
  t.console.MoveCursor(1, 2);
  t.console.WriteLine("kept.");  // held: the message is shown
  EXPECT_EQ(t.screen.Row(2), "kept.");
  t.console.MoveCursor(8, 1);
  EXPECT_EQ(testing::EndStatusOf([&] { t.console.ReleaseBreak(); }), 255);
  EXPECT_EQ(t.screen.Row(1), "file: SIMIBM.IDX^C");
}

TEST(Console, FollowsTheTerminalsNewSize) {
  volatile std::sig_atomic_t changed = 0;
  TestConsole t({}, 10, 3);
  int columns = 10, rows = 3;
  t.console.WatchTerminal(&changed, [&](int* c, int* r) {
    *c = columns;
    *r = rows;
    return true;
  });
  columns = 6;
  rows = 2;
  changed = 1;
  t.console.WriteText("abcdefgh");  // wraps at the new width
  EXPECT_EQ(t.console.width(), 6);
  EXPECT_EQ(t.console.height(), 2);
  EXPECT_EQ(t.screen.Row(1), "abcdef");
  EXPECT_EQ(t.screen.Row(2), "gh");
  EXPECT_EQ(changed, 0);
}

// Everything written so far into a pipe whose reading end does not wait.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A console of 80x25 drawing through a pipe onto a model of a terminal
// that keeps its rows as they were (no re-wrap), whose width the test sets.
struct NarrowedScreen {
  static bool MakePipe(int* ends) {
    return ::pipe(ends) == 0 && ::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
  }
  NarrowedScreen() {
    EXPECT_TRUE(piped);
    console.WatchTerminal(
        &changed,
        [this](int* c, int* r) {
          *c = columns;
          *r = 25;
          return true;
        },
        &foreground);
  }
  ~NarrowedScreen() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // What the program drew so far reaches the terminal.
  void Show() {
    console.ShowNow();
    vt.Feed(Drain(fds[0]));
  }
  // The window gets `width` columns; the console notices where a waiting
  // key read looks.
  void Resize(int width) {
    columns = width;
    vt.Resize(width, 25);
    changed = 1;
    console.ActOnSignals();
    Show();
  }

  // Stopped, the shell writes `lines`, then `fg`.
  void StopAndGoOn(const std::string& lines) {
    foreground.Stopping();
    vt.Feed(lines);
    foreground.Continued();
    changed = 1;
    console.ActOnSignals();
    Show();
  }

  int fds[2];
  bool piped = MakePipe(fds);  // before `out` takes its writing end
  Foreground foreground;       // always in front, but for a stop
  testing::VtScreen vt{80, 25};
  FdOutput out{fds[1]};
  AnsiSink sink{out, 80, 25, 25};
  testing::ScriptedKeys keys;
  Console console{sink, keys, 80, 25, 1, 25};
  volatile std::sig_atomic_t changed = 0;
  int columns = 80;
};

// A prompt narrowed below its length and widened again, then written over
// as the dialog does after its key: no copy of it is left on a terminal
// that keeps its rows as they were (no re-wrap; tmux, which re-wraps, is
// DialogResize.APromptNarrowedAndWidenedLeavesNoCopy).
TEST(Console, APromptNarrowedAndWidenedLeavesNoCopy) {
  for (const std::vector<int>& widths :
       std::vector<std::vector<int>>{{39, 80}, {30, 80}, {20, 60, 80}, {30}}) {
    SCOPED_TRACE(widths.front());
    std::string text;
    {
      NarrowedScreen s;
      s.console.WriteLine("   * cataloger import file:   <none>");
      const Console::Position place = s.console.Here();
      s.console.WriteText("   * input file disposition:  [d/k/r/c] ");
      s.Show();
      for (int width : widths) s.Resize(width);
      s.console.MoveCursor(place);
      s.console.WriteText("   * input file disposition:  KEEP           ");
      s.console.WriteLine();
      s.Show();
      text = s.vt.Text();
    }
    EXPECT_EQ(text.find("[d/k/r/c]"), std::string::npos) << text;
    EXPECT_EQ(text.find("disposition:"), text.rfind("disposition:")) << text;
    if (widths.back() == 80) {
      EXPECT_NE(text.find("   * input file disposition:  KEEP\n"), std::string::npos) << text;
    }
  }
}

// A cursor moved out past a line's last cell holds no row of its own: the
// report's line end, the closing signal rung in the name column of an
// empty row, then a window narrowed (or a size the terminal reports late)
// must leave the rows above as they stood, the report's among them.
TEST(Console, ACursorPastTheLastCellTakesNoRowsWhenNarrowed) {
  for (const std::vector<int>& widths : std::vector<std::vector<int>>{{8}, {8, 80}, {3, 40}}) {
    SCOPED_TRACE(widths.front());
    std::string text;
    {
      NarrowedScreen s;
      for (int n = 1; n <= 6; ++n) s.console.WriteLine("row " + std::to_string(n));
      s.console.RewriteRow("800 lines");
      s.console.WriteLine();
      s.console.MoveToColumn(41);
      s.console.Bell();
      s.Show();
      for (int width : widths) s.Resize(width);
      s.console.WriteText("x");
      s.Show();
      text = s.vt.Text();
    }
    const auto least = static_cast<std::size_t>(*std::min_element(widths.begin(), widths.end()));
    std::string rows;
    for (int n = 1; n <= 6; ++n) rows += ("row " + std::to_string(n)).substr(0, least) + "\n";
    rows += std::string("800 lines").substr(0, least) + "\n";
    EXPECT_NE(text.find(rows), std::string::npos) << text;
  }
}

// A stop with a field's line in two rows: the shell writes below it, and
// `fg` brings the run back in a row of its own. The line goes on there,
// whole; a key, or a window made wider or narrower meanwhile, draws the
// field there too, never over the shell's rows above the cursor. (A
// narrower window starts the line afresh on the cursor's row, below a
// copy of its own first row.)
TEST(Console, AFieldInTwoRowsGoesOnBelowTheShellsLinesAfterAStop) {
  const std::string label = "   * input (SIMIBM.IDX) file: ";
  const std::string path = "/archive/simtel/msdos/index/SIMIBM.IDX";
  const std::string shell = "[1]+  Stopped\n$ fg\n./norvel c\n";
  for (int width : {50, 60, 40}) {
    SCOPED_TRACE(width);
    std::string text;
    {
      NarrowedScreen s;
      s.Resize(50);
      s.console.WriteText(label);
      const Console::Position field = s.console.Here();
      s.console.WriteText(path);
      s.console.MoveCursor(field, 35);  // in the field's second row
      s.Show();
      s.StopAndGoOn("\r\n[1]+  Stopped\r\n$ fg\r\n./norvel c\r\n");
      if (width != 50) s.Resize(width);
      s.console.MoveCursor(field);  // Home: the field drawn again
      s.console.WriteText(path);
      s.Show();
      text = s.vt.Text();
    }
    const std::size_t after = text.find(shell);
    ASSERT_NE(after, std::string::npos) << text;
    std::string rows;
    const std::string line = label + path;
    for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(width))
      rows += line.substr(at, static_cast<std::size_t>(width)) + "\n";
    if (width >= 50) {
      EXPECT_EQ(text.find(rows, after), after + shell.size()) << text;
    } else {
      const std::size_t copy = after + shell.size();
      EXPECT_EQ(text.find(line.substr(0, static_cast<std::size_t>(width)) + "\n", copy), copy)
          << text;
      EXPECT_NE(text.find(rows, copy), std::string::npos) << text;
    }
  }
}

// A field's line narrowed until it needs more rows than the screen has,
// and widened again: the cursor stays on the screen at every width (a
// cursor above the top row is nowhere to draw a key), and the line comes
// back whole, its text behind the cursor too, with no stale row under it.
TEST(Console, ALineTallerThanTheScreenOrBehindTheCursorComesBackWhole) {
  const std::string label = "   * input (SIMIBM.IDX) file: ";
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const std::vector<int>& widths :
       std::vector<std::vector<int>>{{50, 80}, {1, 80}, {2, 80}, {1, 2, 80}, {3, 1, 40}}) {
    SCOPED_TRACE(widths.front());
    std::string shown;
    {
      NarrowedScreen s;
      s.console.WriteLine("before");
      s.console.WriteText(label);
      const Console::Position origin = s.console.Here();
      s.console.WriteText(text + std::string(40 - text.size(), ' '));
      s.console.MoveCursor(origin);  // Home in the field
      s.Show();
      for (int width : widths) {
        s.Resize(width);
        EXPECT_GE(s.console.CursorRow(), 1) << width;
        EXPECT_LE(s.console.CursorRow(), 25) << width;
      }
      shown = s.vt.Text();
    }
    // In as many rows as the last width takes, each one full.
    std::string rows;
    const auto width = static_cast<std::size_t>(widths.back());
    for (std::size_t at = 0; at < (label + text).size(); at += width)
      rows += (label + text).substr(at, width) + "\n";
    const std::size_t whole = shown.find(rows);
    ASSERT_NE(whole, std::string::npos) << shown;
    EXPECT_TRUE(whole == 0 || shown[whole - 1] == '\n') << shown;
    EXPECT_EQ(shown.find("UVWXYZ"), shown.rfind("UVWXYZ")) << shown;
  }
}

// A terminal made shorter keeps the cursor's row and drops rows above it:
// the row redrawn there is the one the cursor was in, not one from above.
TEST(Console, AShorterTerminalKeepsTheCursorsRow) {
  volatile std::sig_atomic_t changed = 0;
  TestConsole t({}, 20, 3);
  int rows = 3;
  t.console.WatchTerminal(&changed, [&](int* c, int* r) {
    *c = 20;
    *r = rows;
    return true;
  });
  t.console.WriteLine("a");
  t.console.WriteLine("bb");
  t.console.WriteText("file: X");
  rows = 2;
  changed = 1;
  t.console.WriteText("Y");
  EXPECT_EQ(t.console.CursorRow(), 2);
  EXPECT_EQ(t.screen.Row(2), "file: XY");
}

// The progress row is cut short of the last column rather than wrapped: a
// narrow terminal must not scroll for it, and its cursor waits at the
// row's first column, not in the last one about to wrap.
TEST(Console, WritingInARowStopsAtItsEnd) {
  TestConsole t({}, 5, 2);
  t.console.MoveCursor(1, 2);
  t.console.RewriteRow("abcdefg");
  EXPECT_EQ(t.screen.Row(2), "abcd");
  EXPECT_EQ(t.console.CursorColumn(), 1);
  EXPECT_EQ(t.console.CursorRow(), 2);
  EXPECT_EQ(t.console.Scrolls(), 0);
}

TEST(Console, EndOfKeyboardInputIsLeftToTheRun) {
  TestConsole t("x\x1b[A");
  EXPECT_EQ(t.console.ReadRawKey(), 'x');
  EXPECT_EQ(t.console.ReadRawKey(), key::kUp);  // one code: 128 plus the scan code 72
  t.console.WriteText("prompt: ");
  EXPECT_THROW(t.console.ReadRawKey(), KeyboardEnded);
  EXPECT_EQ(t.screen.Row(1), "prompt:");  // what it means is the run's to say
  EXPECT_EQ(t.screen.Row(2), "");
}

// A run stopped and continued in the background (`bg`) draws nothing over
// the shell's screen while it goes on; when it ends there, the lines it
// wrote meanwhile (the report, what became of the input) still go out at
// the end, below what the shell wrote, as those of a job started with `&`.
// The row it stood in when hidden is told too, as the report overwrote it.
namespace background {
volatile std::sig_atomic_t changed = 0;
bool in_front = true;

void Draw(Console& console, Foreground& foreground) {
  console.WatchTerminal(
      &changed, [](int*, int*) { return false; }, &foreground);
  console.WriteText("      12 /");  // the progress row
  console.ShowNow();
  in_front = false;  // stopped, then continued with `bg`
  changed = 1;
  console.WriteText("\r300 lines have been processed into file NEW.IDX");
  console.WriteLine();
  console.WriteLine("S.IDX deleted.");
  console.Finish();
}
}  // namespace background

TEST(Console, LinesWrittenInTheBackgroundAreToldWhenTheRunEndsThere) {
  for (bool dumb : {false, true}) {
    background::in_front = true;
    background::changed = 0;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
      Foreground foreground([] { return background::in_front; });
      FdOutput out(fds[1], NextFrame, &foreground);
      AnsiSink ansi(out, 80, 25, 25);
      PlainSink plain(out, 25, true);
      ScriptedKeys keys;
      Console console(dumb ? static_cast<ConsoleSink&>(plain) : ansi, keys, 80, 25, 1, 25);
      background::Draw(console, foreground);
    }
    const std::string got = DrainPipe(fds);
    SCOPED_TRACE(dumb ? "dumb terminal" : "ANSI terminal");
    const std::size_t progress = got.find("12 /");
    const std::size_t report = got.find("300 lines have been processed into file NEW.IDX");
    ASSERT_NE(progress, std::string::npos) << got;
    ASSERT_NE(report, std::string::npos) << got;
    EXPECT_NE(got.find("S.IDX deleted.", report), std::string::npos) << got;
    // Fresh lines at the shell's cursor: nothing goes up into its rows.
    EXPECT_EQ(got.find("\x1b[A", progress), std::string::npos) << got;
    EXPECT_NE(got.find('\n', progress), std::string::npos) << got;
    EXPECT_LT(got.find('\n', progress), report) << got;
  }
}

}  // namespace
}  // namespace norvel
