#include "platform/terminal/console_sinks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/base/cleanup.h"
#include "support/output_pipe.h"
#include "support/screen.h"

namespace norvel {
namespace {

using testing::DrainPipe;
using testing::NextFrame;
using testing::ScriptedKeys;

// The plain sink, on a pipe: rows come out as they would read at the end.
std::string PlainRun(void (*draw)(Console&), bool live = false, const char* key_bytes = "") {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  {
    FdOutput out(fds[1], NextFrame);
    PlainSink sink(out, 25, live);
    ScriptedKeys keys(key_bytes);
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

// A dumb terminal made shorter or taller: its rows go on as before, none
// lost and none added.
TEST(PlainSink, ADumbTerminalThatChangesSizeLosesNoRow) {
  for (int rows : {20, 30}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
      FdOutput out(fds[1], NextFrame);
      PlainSink sink(out, 25, true);
      ScriptedKeys keys;
      Console console(sink, keys, 80, 25, 1, 25);
      volatile std::sig_atomic_t changed = 0;
      console.WatchTerminal(&changed, [rows](int* c, int* r) {
        *c = 80;
        *r = rows;
        return true;
      });
      console.WriteLine("one");
      changed = 1;
      console.WriteLine("two");
      console.Finish();
    }
    EXPECT_EQ(DrainPipe(fds), "\rone\n\rtwo\n") << rows;
  }
}

// Someone may read a pipe (`norvel c | tee log`): each question goes out
// before its key is read, and the row is brought up to date afterwards.
TEST(PlainSink, QuestionsReachAPipeBeforeTheirKeys) {
  std::string text = PlainRun(
      [](Console& c) {
        c.WriteText("name: ");
        c.ReadRawKey();
        c.WriteText("x");  // the row only grows: the rest follows
        c.WriteLine();
        c.WriteText("pick? ");
        c.ReadRawKey();
        c.MoveCursor(1, c.CursorRow());
        c.WriteText("done  ");  // another text: written over it
      },
      false, "ab");
  EXPECT_EQ(text, "name: x\npick?\rdone \n");
}

// What a terminal shows of `text`: each carriage return goes back to the
// row's start, and what follows is written over what stood there.
std::string AsShown(const std::string& text) {
  std::string shown, row;
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      shown += row.substr(0, row.find_last_not_of(' ') + 1) + '\n';
      row.clear();
      column = 0;
    } else {
      if (row.size() <= column) row.resize(column + 1, ' ');
      row[column++] = c;
    }
  }
  return shown + row;
}

// A row written again over a longer one is followed by blanks that cover
// the rest; what the row gains afterwards belongs behind its text, not
// behind those blanks (a log of a scripted dialog).
TEST(PlainSink, ARowWrittenAgainGrowsBehindItsText) {
  std::string text = PlainRun(
      [](Console& c) {
        c.WriteText("question? [y,n] ");
        c.ReadRawKey();
        c.MoveCursor(1, c.CursorRow());
        c.WriteText("", 16);
        c.MoveCursor(1, c.CursorRow());
        c.WriteText("file: ");
        c.ReadRawKey();
        c.WriteText("A");
        c.ReadRawKey();
        c.WriteText("B");
        c.WriteLine();
      },
      false, "abc");
  EXPECT_EQ(AsShown(text), "file: AB\n");
}

// A row that grows after it was blanked at its end is written again: the
// pipe's reader stands after the blanks, not after the text.
TEST(PlainSink, ARowThatShrankAndGrewIsWrittenAgain) {
  std::string text = PlainRun(
      [](Console& c) {
        c.WriteText("name: abc");
        c.ReadRawKey();
        c.MoveCursor(8, c.CursorRow());
        c.WriteText("  ");  // two keys rubbed out
        c.MoveCursor(8, c.CursorRow());
        c.ReadRawKey();
        c.WriteText("z");
        c.ReadRawKey();
        c.WriteLine();
      },
      false, "abc");
  EXPECT_EQ(text, "name: abc\rname: a  \rname: az\n");
}

// The ANSI sink of a `width` x `height` terminal on a pipe, the cursor
// starting in column 1 of `row`: all it wrote. Its clock stands still, so
// after the first write only an explicit ShowNow writes.
std::string AnsiRun(int width, int height, int row, void (*draw)(Console&)) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  {
    FdOutput out(fds[1], [] { return 0LL; });
    AnsiSink sink(out, width, height, row);
    ScriptedKeys keys;
    Console console(sink, keys, width, height, 1, row);
    draw(console);
  }
  return DrainPipe(fds);
}

TEST(AnsiSink, KeepsTheRealCursorWhereTheModelSays) {
  std::string got = AnsiRun(10, 5, 5, [](Console& console) {
    console.SetTextColor(12);
    console.WriteText("0123456789");  // ends in the last column, bottom row
    console.WriteText("a");
    console.SetTextColor(17);  // above 15: blinking
    console.WriteText("b");
    console.SetCursorShape(kNoCursor);
    console.Bell();
    console.Finish();
  });
  // Colour, text from a carriage return (the column the shell left is not
  // known), the deferred wrap settled by a line end that scrolls, and a
  // carriage return after every write (a key may have been echoed). No
  // move ever names a row or column of the screen.
  EXPECT_EQ(got,
            "\x1b[25;91m\r0123456789\r\n"
            "\ra\x1b[5;34mb"
            "\x1b[?25l\a"
            "\r\x1b[2C\x1b[0m\x1b[0 q\x1b[?25h");
}

TEST(AnsiSink, MovesOnlyRelativeToItsOwnCursor) {
  std::string got = AnsiRun(20, 5, 5, [](Console& console) {
    console.WriteText("Line 0  ");
    console.WriteLine();
    console.WriteText("next");
    console.MoveCursor(6, 4);  // a row up, as the report goes back to the progress row
    console.WriteText("1");
    console.MoveCursor(5, 5);
    console.ShowNow();
  });
  EXPECT_EQ(got, "\x1b[39;25m\rLine 0  \r\nnext\x1b[A\x1b[C1\x1b[B\x1b[2D");
}

// Back from a stop, the terminal's cursor stands where the shell left it,
// perhaps on its bottom row: a line end must scroll there, so it goes out
// as a line feed, never as a move down that the bottom row would stop.
TEST(AnsiSink, ALineEndAfterAStopIsALineFeed) {
  static volatile std::sig_atomic_t resumed = 0;
  std::string got = AnsiRun(20, 5, 5, [](Console& console) {
    console.WatchTerminal(&resumed, {});
    console.WriteText("label: abc");
    console.MoveCursor(8, 4);  // a row up, as in a field that wrapped
    console.ShowNow();
    resumed = 1;  // stopped, and brought back with `fg`
    console.WriteLine();
    console.WriteText("next");
    console.ShowNow();
  });
  EXPECT_EQ(got.find("\x1b[B"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\n"), std::string::npos) << got;
}

TEST(AnsiSink, NoColourWhenAskedForNone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    FdOutput out(fds[1]);
    AnsiSink sink(out, 20, 5, 5, false);
    ScriptedKeys keys;
    Console console(sink, keys, 20, 5, 1, 5);
    console.SetTextColor(12);
    console.WriteText("red");
    console.SetCursorShape(kNoCursor);
    console.Finish();
  }
  EXPECT_EQ(DrainPipe(fds), "\rred\x1b[?25l\r\x1b[3C\x1b[0 q\x1b[?25h");
}

TEST(AnsiSink, CursorIsShownOnlyInItsPlace) {
  std::string got = AnsiRun(20, 5, 2, [](Console& console) {
    console.SetCursorShape(kNoCursor);
    console.WriteText("name: ab");
    console.MoveCursor(7, 2);
    console.SetCursorShape(kUnderlineCursor);
    console.ShowNow();  // as before a key is read
  });
  // Hidden before drawing, shown after the move; nothing visible between.
  EXPECT_EQ(got.find("\x1b[?25l"), 0u) << got;
  std::size_t shown = got.find("\x1b[?25h");
  EXPECT_EQ(got.substr(0, shown), "\x1b[?25l\x1b[39;25m\rname: ab\r\x1b[6C\x1b[4 q") << got;
}

// What a pipe holds right now, without waiting.
std::string Pending(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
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
  out.SendWhenDue();  // the first write goes at once
  EXPECT_EQ(Pending(fds[0]), "a");
  struct Step {
    long long at;
    const char* text;
    const char* seen;
  } steps[] = {{1001, "b", ""}, {1039, "c", ""},  {1040, "d", "bcd"}, {1041, "e", ""},
               {1079, "f", ""}, {1080, "", "ef"}, {5000, "g", "g"}};
  for (const auto& step : steps) {
    g_now_ms = step.at;
    out.Append(step.text);
    out.SendWhenDue();
    EXPECT_EQ(Pending(fds[0]), step.seen) << step.at;
  }
  out.Append("h");
  out.SendWhenDue();
  EXPECT_EQ(Pending(fds[0]), "");
  out.SendNow();
  EXPECT_EQ(Pending(fds[0]), "h");
  ::close(fds[0]);
  ::close(fds[1]);
}

// Held frames wait for the first write asked for at once; a held output
// writes nothing, that write included, until it is released; a terminating
// signal's way out writes what it holds (its cleanup, run here as the
// handler runs it).
TEST(FdOutput, HeldTextWaitsForItsRelease) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  g_now_ms = 1000;
  {
    FdOutput out(fds[1], [] { return g_now_ms; });
    out.HoldFrames();
    out.Append("a");
    out.SendWhenDue();  // the first frame would go at once
    EXPECT_EQ(Pending(fds[0]), "");
    out.SendNow();
    EXPECT_EQ(Pending(fds[0]), "a");
    out.Append("b");
    g_now_ms = 2000;
    EXPECT_TRUE(out.SendWhenDue());  // frames again
    EXPECT_EQ(Pending(fds[0]), "b");

    out.Hold();
    out.Append("c");
    g_now_ms = 3000;
    out.SendWhenDue();
    out.SendNow();
    EXPECT_EQ(Pending(fds[0]), "");
    out.Release();
    EXPECT_EQ(Pending(fds[0]), "c");
    RunCleanups();  // released: nothing held for it any more
    EXPECT_EQ(Pending(fds[0]), "");

    out.Hold();
    out.Append("d");
    out.Append("e");
    RunCleanups();
    EXPECT_EQ(Pending(fds[0]), "de");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PlainSink, WhatWasHeldBackReachesTheScreenBeforeAKeyIsAwaited) {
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
    console.ShowNow();  // so too before a wait for input
    EXPECT_EQ(Pending(screen[0]), "\rx prompt:y");
  }
  ::close(screen[0]);
  ::close(screen[1]);
}

// Keys whose first read is woken by a signal that changed the terminal
// (a resize, `fg`); the next read notes what the terminal had received by
// the time it would wait.
class WokenKeys : public KeySource {
 public:
  WokenKeys(volatile std::sig_atomic_t& changed, int screen) : changed_(changed), screen_(screen) {}
  int ReadByte(int) override {
    if (reads_++ == 0) {
      changed_ = 1;
      return kInterrupted;
    }
    seen += Pending(screen_);
    return '\r';
  }
  void Discard() override {}
  bool FromTerminal() const override { return true; }
  std::string seen;

 private:
  volatile std::sig_atomic_t& changed_;
  int screen_;
  int reads_ = 0;
};

// The row drawn afresh after the change must be on the terminal before the
// read waits, even within a frame: the wait may last until the next key.
TEST(AnsiSink, ATerminalChangedDuringAKeyReadIsRedrawnBeforeTheWait) {
  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  ASSERT_EQ(::fcntl(screen[0], F_SETFL, O_NONBLOCK), 0);
  volatile std::sig_atomic_t changed = 0;
  WokenKeys keys(changed, screen[0]);
  {
    FdOutput out(screen[1], [] { return 0LL; });  // the clock stands still: one frame
    AnsiSink sink(out, 80, 25, 25);
    Console console(sink, keys, 80, 25, 1, 25);
    console.WatchTerminal(&changed, [](int* columns, int* rows) {
      *columns = 80;
      *rows = 25;
      return true;
    });
    console.WriteText("name: ");
    EXPECT_EQ(console.ReadRawKey(), '\r');
  }
  // The row drawn a second time, after the change.
  const std::size_t first = keys.seen.find("name:");
  ASSERT_NE(first, std::string::npos) << keys.seen;
  EXPECT_NE(keys.seen.find("name:", first + 1), std::string::npos) << keys.seen;
  ::close(screen[0]);
  ::close(screen[1]);
}

}  // namespace
}  // namespace norvel
