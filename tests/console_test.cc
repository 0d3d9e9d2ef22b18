#include "platform/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console_sinks.h"
#include "platform/runtime.h"
#include "support/screen.h"

namespace norvel {
namespace {

using testing::ScreenSink;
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
  } cases[] = {{kNoCursor, CursorLook::kHidden},       {kUnderlineCursor, CursorLook::kUnderline},
               {kBlockCursor, CursorLook::kBlock},     {0x2000, CursorLook::kHidden},
               {0x0705, CursorLook::kHidden},          {0x0407, CursorLook::kUnderline}};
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

TEST(Console, BreakGoesAfterTheRowsTextAndWaitsWhileHeld) {
  volatile std::sig_atomic_t flag = 0;
  TestConsole t;
  t.console.WatchBreak(&flag);
  t.console.WriteText("file: SIMIBM.IDX   ");  // a field, blanks after its text
  t.console.MoveCursor(8, 1);                 // the cursor within the text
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

TEST(Console, EndOfKeyboardInputIsLeftToTheRun) {
  TestConsole t("x\x1b[A");
  EXPECT_EQ(t.console.ReadRawKey(), 'x');
  EXPECT_EQ(t.console.ReadRawKey(), 0);
  EXPECT_EQ(t.console.ReadRawKey(), 72);
  t.console.WriteText("prompt: ");
  EXPECT_THROW(t.console.ReadRawKey(), KeyboardEnded);
  EXPECT_EQ(t.screen.Row(1), "prompt:");  // what it means is the run's to say
  EXPECT_EQ(t.screen.Row(2), "");
}

// Everything written into a pipe, once its writing end is closed.
std::string DrainPipe(int fds[2]) {
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return text;
}

// The plain sink, on a pipe: rows come out as they would read at the end.
std::string PlainRun(void (*draw)(Console&), bool live = false) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  {
    FdOutput out(fds[1]);
    PlainSink sink(out, 25, live);
    ScriptedKeys keys;
    Console console(sink, keys, 80, 25, 1, 25);
    draw(console);
    console.Finish();
  }
  return DrainPipe(fds);
}

TEST(PlainSink, RowsAreWrittenAsTheScreenReadsAtTheEnd) {
  std::string text = PlainRun([](Console& c) {
    c.WriteLine();
    c.SetTextColor(12);
    c.WriteLine("banner");
    c.WriteText("Line 0  ");
    c.MoveCursor(9, c.CursorRow());
    c.WriteText("\\");
    c.SetCursorShape(kNoCursor);
    c.MoveCursor(6, c.CursorRow());
    c.WriteText("100  ");
    c.MoveCursor(1, c.CursorRow());
    c.WriteText("100 lines have been processed into file ");
    c.WriteLine("OUT.TXT");
    c.Bell();
    c.WriteText("field   ");  // trailing blanks go, the row still comes out
  });
  EXPECT_EQ(text, "\nbanner\n100 lines have been processed into file OUT.TXT\nfield\n");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\a'), std::string::npos);
}

TEST(PlainSink, RedirectedOutputHasNoWidth) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string line = "300 lines have been processed into files " + std::string(120, 'x');
  {
    FdOutput out(fds[1]);
    PlainSink sink(out, 25);
    ScriptedKeys keys;
    Console console(sink, keys, Console::kNoWidth, 25, 1, 25);
    console.WriteLine(line);
    console.Finish();
  }
  EXPECT_EQ(DrainPipe(fds), line + "\n");
}

TEST(PlainSink, OnADumbTerminalTheRowInProgressShows) {
  std::string text = PlainRun(
      [](Console& c) {
        c.WriteText("prompt: ");
        c.WriteText("abc");
        c.MoveCursor(9, c.CursorRow());
        c.WriteText("x  ");  // shorter now: the rest is blanked
        c.WriteLine();
        c.WriteText("end");
      },
      true);
  EXPECT_EQ(text, "\rprompt:\rprompt: abc\rprompt: x  \n\rend\n");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(AnsiSink, KeepsTheRealCursorWhereTheModelSays) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    FdOutput out(fds[1]);
    AnsiSink sink(out, 10, 5);
    ScriptedKeys keys;
    Console console(sink, keys, 10, 5, 1, 5);
    console.SetTextColor(12);
    console.WriteText("0123456789");  // ends in the last column, bottom row
    console.WriteText("a");
    console.SetTextColor(17);  // above 15: blinking
    console.WriteText("b");
    console.SetCursorShape(kNoCursor);
    console.Bell();
    console.Finish();
  }
  std::string got = DrainPipe(fds);
  // Colour, place, text; the deferred wrap is settled by scrolling and an
  // explicit move before the next character.
  EXPECT_EQ(got,
            "\x1b[25;91m\x1b[5;1H0123456789"
            "\x1b[5;1H\n\x1b[5;1Ha"
            "\x1b[5;34mb"
            "\x1b[?25l\a"
            "\x1b[0m\x1b[0 q\x1b[?25h");
}

TEST(AnsiSink, CursorIsShownOnlyInItsPlace) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    FdOutput out(fds[1]);
    AnsiSink sink(out, 20, 5);
    ScriptedKeys keys;
    Console console(sink, keys, 20, 5, 1, 2);
    console.SetCursorShape(kNoCursor);
    console.WriteText("name: ab");
    console.MoveCursor(7, 2);
    console.SetCursorShape(kUnderlineCursor);
    console.Present();  // as before a key is read
  }
  std::string got = DrainPipe(fds);
  // Hidden before drawing, shown after the move; nothing visible between.
  EXPECT_EQ(got.find("\x1b[?25l"), 0u) << got;
  std::size_t shown = got.find("\x1b[?25h");
  EXPECT_EQ(got.substr(0, shown), "\x1b[?25l\x1b[39;25m\x1b[2;1Hname: ab\x1b[2;7H\x1b[4 q") << got;
}

// What a pipe holds right now, without waiting.
std::string Pending(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

long long g_now_ms = 0;

TEST(FdOutput, WritesAtMostOnceAGapAndAtOnceWhenAsked) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  g_now_ms = 1000;
  FdOutput out(fds[1], [] { return g_now_ms; });
  out.Append("a");
  out.Flush();  // the first write goes at once
  EXPECT_EQ(Pending(fds[0]), "a");
  struct Step {
    long long at;
    const char* text;
    const char* seen;
  } steps[] = {{1001, "b", ""}, {1039, "c", ""}, {1040, "d", "bcd"}, {1041, "e", ""},
               {1079, "f", ""}, {1080, "", "ef"}, {5000, "g", "g"}};
  for (const auto& step : steps) {
    g_now_ms = step.at;
    out.Append(step.text);
    out.Flush();
    EXPECT_EQ(Pending(fds[0]), step.seen) << step.at;
  }
  out.Append("h");
  out.Flush();
  EXPECT_EQ(Pending(fds[0]), "");
  out.FlushNow();
  EXPECT_EQ(Pending(fds[0]), "h");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Console, WhatWasHeldBackReachesTheScreenBeforeAKeyIsAwaited) {
  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  ASSERT_EQ(::fcntl(screen[0], F_SETFL, O_NONBLOCK), 0);
  g_now_ms = 0;
  {
    FdOutput out(screen[1], [] { return g_now_ms; });
    PlainSink sink(out, 25, true);
    ScriptedKeys keys("k");
    Console console(sink, keys, 80, 25, 1, 25);
    console.WriteText("x");
    EXPECT_EQ(Pending(screen[0]), "\rx");
    console.WriteText(" prompt:");  // within the gap: held back
    EXPECT_EQ(Pending(screen[0]), "");
    EXPECT_EQ(console.ReadRawKey(), 'k');
    EXPECT_EQ(Pending(screen[0]), "\rx prompt:");
    console.WriteText("y");
    console.Present();  // so too before a wait for input
    EXPECT_EQ(Pending(screen[0]), "\rx prompt:y");
  }
  ::close(screen[0]);
  ::close(screen[1]);
}

}  // namespace
}  // namespace norvel
