#include "app/progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/terminal/console_sinks.h"
#include "platform/terminal/cursor_shape.h"

#include "support/screen.h"

namespace norvel {
namespace {

using testing::TestConsole;

struct Row {
  TestConsole t;
  Progress progress;
  explicit Row(int delay) {
    progress.doedel_delay = static_cast<std::uint8_t>(delay);
    StartProgress(t.console, progress);
  }
  void Advance(long long lines) {
    for (long long i = 0; i < lines; ++i) AdvanceProgress(t.console, progress);
  }
  std::string Text() { return t.screen.Row(1); }
};

TEST(Progress, CounterAndSpinnerColumns) {
  Row row(10);
  EXPECT_EQ(row.Text(), "Line 0");
  EXPECT_EQ(row.progress.spinner_column, 9);
  EXPECT_EQ(row.t.screen.look, CursorLook::kBlock);  // not hidden before the first step
  row.Advance(10);
  EXPECT_EQ(row.Text(), "Line 0  \\");
  EXPECT_EQ(row.t.screen.look, CursorLook::kHidden);
  row.Advance(80);
  EXPECT_EQ(row.Text(), "Line 0  \\");  // k = 9
  row.Advance(10);
  EXPECT_EQ(row.Text(), "Line 100");  // the blanks after the number cover the old spinner
  EXPECT_EQ(row.progress.spinner_column, 11);
  row.Advance(10);
  EXPECT_EQ(row.Text(), "Line 100  /");
  row.Advance(890);
  EXPECT_EQ(row.progress.spinner_column, 12);
  row.Advance(9000);
  EXPECT_EQ(row.Text(), "Line 10000");
  EXPECT_EQ(row.progress.spinner_column, 13);
  row.Advance(30000);                      // beyond 32,767: the true count
  EXPECT_EQ(row.Text(), "Line 40000  -");  // drawn at 13 before the number, which ends at 12
  EXPECT_EQ(row.progress.line_count, 40000);
}

TEST(Progress, SpinnerSequenceRatesAndConsoleWrites) {
  Row every(1);
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    every.Advance(1);
    seen += every.Text().back();
  }
  EXPECT_EQ(seen, "\\|/-\\");

  Row slow(255);
  slow.Advance(300);
  EXPECT_EQ(slow.Text(), "Line 300  \\");  // drawn once, at line 255, before 300 moved it

  Row none(0);  // the spinner never steps; the counter still does
  none.Advance(250);
  EXPECT_EQ(none.Text(), "Line 200");

  Row quiet(100);
  int before = quiet.t.screen.flushes;
  quiet.Advance(10000);
  EXPECT_LE(quiet.t.screen.flushes - before, 2 * 100);  // two console writes per 100 lines

  Row empty(10);
  EXPECT_EQ(empty.Text(), "Line 0");
  EXPECT_EQ(empty.t.screen.look, CursorLook::kBlock);
}

// Many lines at once draw what the same lines one by one draw, in the
// same steps: chunks that stop just before, on and after a redraw, at
// every DoedelDelay's edges.
TEST(Progress, ManyLinesAtOnceDrawAsOneByOne) {
  for (int delay : {0, 1, 2, 7, 100, 255}) {
    SCOPED_TRACE(delay);
    Row single(delay), bulk(delay);
    for (long long lines : {0, 1, 98, 1, 1, 99, 100, 101, 254, 255, 256, 3, 5000, 0, 7}) {
      single.Advance(lines);
      AdvanceProgressBy(bulk.t.console, bulk.progress, lines);
      SCOPED_TRACE(single.progress.line_count);
      EXPECT_EQ(bulk.Text(), single.Text());
      EXPECT_EQ(bulk.t.screen.puts, single.t.screen.puts);
      EXPECT_EQ(bulk.t.screen.look, single.t.screen.look);
      EXPECT_EQ(bulk.t.screen.cursor_column, single.t.screen.cursor_column);
      const Progress& a = bulk.progress;
      const Progress& b = single.progress;
      EXPECT_EQ(a.line_count, b.line_count);
      EXPECT_EQ(a.spinner_left, b.spinner_left);
      EXPECT_EQ(a.counter_left, b.counter_left);
      EXPECT_EQ(a.spinner_steps, b.spinner_steps);
      EXPECT_EQ(a.spinner_column, b.spinner_column);
    }
  }
}

// A screen that takes a new state only when its frame is due.
struct FramedScreen : testing::ScreenSink {
  FramedScreen() : ScreenSink(80, 25) {}
  bool FrameDue() const override { return due; }
  bool due = false;
};

// Lines within a frame are only counted; the next frame, and the last,
// show the row that the steps one by one have made.
TEST(Progress, FramesShowTheRowTheStepsMade) {
  for (int delay : {0, 1, 7, 100, 255}) {
    SCOPED_TRACE(delay);
    Row single(delay);
    FramedScreen screen;
    testing::ScriptedKeys keys;
    Console console(screen, keys, 80, 25, 1, 1);
    Progress framed;
    framed.doedel_delay = static_cast<std::uint8_t>(delay);
    StartProgress(console, framed);
    bool due = false;
    for (long long lines : {1, 98, 1, 150, 255, 3000, 7, 5000, 99999, 1}) {
      SCOPED_TRACE(lines);
      single.Advance(lines);
      screen.due = due;
      int puts = screen.puts;
      AdvanceProgressBy(console, framed, lines);
      if (!due) {
        EXPECT_EQ(screen.puts, puts);  // nothing drawn outside a frame
      }
      ShowProgress(console, framed);
      EXPECT_EQ(screen.Row(1), single.Text());
      EXPECT_EQ(screen.look, single.t.screen.look);
      EXPECT_EQ(framed.spinner_column, single.progress.spinner_column);
      due = !due;
    }
  }
}

// Cut short of the last column, where a terminal's cursor would wait to
// wrap into the next row.
TEST(Progress, ANarrowRowIsCutNotWrapped) {
  TestConsole t({}, 12, 3);
  t.console.MoveCursor(1, 3);
  Progress progress;
  progress.doedel_delay = 1;
  StartProgress(t.console, progress);
  AdvanceProgressBy(t.console, progress, 1'000'000);
  ShowProgress(t.console, progress);
  EXPECT_EQ(t.screen.Row(3), "Line 100000");
  EXPECT_EQ(t.console.Scrolls(), 0);
}

// A terminal made shorter during the run takes the rows above the cursor
// away: the row goes on where the cursor is, not in a row that is gone.
TEST(Progress, ATerminalMadeShorterKeepsTheRow) {
  volatile std::sig_atomic_t changed = 0;
  TestConsole t({}, 20, 3);
  int rows = 3;
  t.console.WatchTerminal(&changed, [&](int* c, int* r) {
    *c = 20;
    *r = rows;
    return true;
  });
  t.console.MoveCursor(1, 3);
  Progress progress;
  progress.doedel_delay = 1;
  StartProgress(t.console, progress);
  rows = 2;
  changed = 1;
  AdvanceProgressBy(t.console, progress, 101);
  ShowProgress(t.console, progress);
  EXPECT_EQ(t.screen.Row(2), "Line 100  \\");
}

// On a real terminal every frame is a carriage return, the whole row with
// an erase of everything behind its first cell and below it (what a
// re-wrapping terminal moved there) and a carriage return again, and
// nothing moves up or down between
// the first frame and the report, whatever the window did meanwhile: the
// row is drawn where the terminal's cursor is.
TEST(Progress, FramesOnATerminalNeverMoveToARow) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  volatile std::sig_atomic_t changed = 0;
  int rows = 25;
  {
    FdOutput out(fds[1], [] {
      static long long clock = 0;
      return clock += FdOutput::kGapMs;  // every write a frame of its own
    });
    AnsiSink sink(out, 80, 25, 25);
    testing::ScriptedKeys keys;
    Console console(sink, keys, 80, 25, 1, 25);
    console.WatchTerminal(&changed, [&](int* c, int* r) {
      *c = 80;
      *r = rows;
      return true;
    });
    Progress progress;
    progress.doedel_delay = 7;
    StartProgress(console, progress);
    for (int height : {12, 25, 3, 40, 25}) {
      AdvanceProgressBy(console, progress, 150);
      rows = height;
      changed = 1;
    }
    ShowProgress(console, progress);
    console.RewriteRow("");  // where the report starts
    console.WriteText("750 lines");
    console.ShowNow();
  }
  std::string got;
  char buffer[512];
  ::close(fds[1]);
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_FALSE(std::regex_search(got, std::regex("\x1b\\[[0-9]*[ABEFH]"))) << got;
  EXPECT_NE(got.find("\rL\x1b[Jine 700  \\\r"), std::string::npos) << got;
  EXPECT_TRUE(std::regex_search(got, std::regex("\r \x1b\\[J\r+750 lines"))) << got;
}

}  // namespace
}  // namespace norvel
