#include "platform/terminal/line_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/terminal/console.h"
#include "platform/terminal/console_sinks.h"
#include "platform/terminal/foreground.h"
#include "support/screen.h"
#include "support/vt_screen.h"

namespace norvel {
namespace {

using testing::Rewrap;
using testing::VtScreen;

// The console drawing through a pipe onto a model of a terminal, 80x25 at
// first, which declares the switch of its wrap at the right margin.
struct Terminal {
  explicit Terminal(Rewrap rewrap) : vt(80, 25, rewrap) {
    EXPECT_TRUE(piped);
    console.WatchTerminal(
        &changed,
        [this](int* c, int* r) {
          *c = columns;
          *r = rows;
          return true;
        },
        &foreground);
  }
  ~Terminal() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  static bool MakePipe(int* ends) {
    return ::pipe(ends) == 0 && ::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
  }
  void Show() {
    console.ShowNow();
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      vt.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  // The window changes; the console hears of it at once, or (`late`) only
  // after it has drawn a frame at the size it knew.
  // `via`: the window went that wide first, and the console hears only of
  // the last size (two changes before it read the size once).
  void Resize(int width, int height, const std::string& late_frame = {}, int via = 0) {
    columns = width;
    rows = height;
    if (via > 0) vt.Resize(via, height);
    vt.Resize(width, height);
    if (!late_frame.empty()) {
      console.RewriteRow(late_frame);
      Show();
    }
    changed = 1;
    console.ActOnSignals();
    Show();
  }
  // Stopped, the shell writes `shell`, then `fg`.
  void StopAndGoOn(const std::string& shell) {
    foreground.Stopping();
    vt.Feed(shell);
    foreground.Continued();
    changed = 1;
    console.ActOnSignals();
    Show();
  }

  int fds[2];
  bool piped = MakePipe(fds);  // before `out` takes its writing end
  Foreground foreground;       // always in front, but for a stop
  VtScreen vt;
  FdOutput out{fds[1]};
  AnsiSink sink{out, 80, 25, 25, true, true, true};
  testing::ScriptedKeys keys;
  Console console{sink, keys, 80, 25, 1, 25};
  volatile std::sig_atomic_t changed = 0;
  int columns = 80, rows = 25;
};

const std::vector<std::string> kBefore = {
    "$ ./norvel c",
    "",
    "NORVEL    Pelmarin.   Version 2.6   30-Apr-1991",
    "",
    "This program has not yet been configured.",
    "",
    "Please enter complete path and filenames",
};
const std::string kShell = "\r\n[1]+  Stopped\r\n$ fg\r\n./norvel c\r\n";
const std::string kInput = "   * input (SIMIBM.IDX) file: ";
const std::string kField = "SIMIBM.IDX" + std::string(30, ' ');

struct Step {
  int columns, rows;
  bool stop = false;  // stopped and brought back first, the shell writing meanwhile
  bool late = false;  // a frame drawn before the console hears of the change
  int via = 0;        // the width the window had between, unheard of
};

struct Case {
  const char* what;
  std::string line;  // the line in progress
  int cursor;        // the cursor's cell in it
  std::vector<Step> steps;
  bool frame = false;  // the line is a progress frame
};

// Whether `lines` holds `want` one after the other.
bool HoldsInTurn(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return std::search(lines.begin(), lines.end(), want.begin(), want.end()) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The invariant of line_layout.h on the three kinds of terminal: after any
// change of the window, and a stop, no row that is not the line's own is
// written over (the lines before it, the shell's lines after a stop, stand
// whole and in turn), a key typed next lands where the cursor shows, and
// the line stands whole at the last width on the rows up to the cursor's;
// a progress frame stands once, in the cursor's row, whatever the window did.
TEST(LineLayout, NoRowButTheLinesOwnIsWrittenAndTheCursorIsWhereTheKeyGoes) {
  const std::string yes_no = "   * create import file for disk cataloger? [y,n] ";
  const std::string path = kInput + "/archive/simtel/msdos/index/SIMIBM.IDX  ";
  const std::string letters = kInput + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + std::string(14, ' ');
  const std::string frame = "Line 12300  /";
  const Case cases[] = {
      {"a path field narrowed and widened", kInput + kField, 40, {{40, 25}, {80, 25}}},
      {"a path field narrowed to 30", kInput + kField, 40, {{30, 25}}},
      {"a y/n question narrowed and widened", yes_no, 50, {{15, 25}, {80, 25}}},
      {"a long field narrowed to 30 and widened", path, 70, {{30, 25}, {80, 25}}},
      {"a y/n question in three widths", yes_no, 50, {{15, 25}, {33, 25}, {80, 25}}},
      {"a long field narrowed a few times",
       path,
       70,
       {{60, 25}, {45, 25}, {30, 25}, {20, 25}, {80, 25}}},
      {"the cursor in a field's second row", path, 65, {{50, 25}, {40, 25}, {60, 25}, {80, 25}}},
      {"Home in a field that runs on", letters, 30, {{50, 25}, {80, 25}, {12, 25}, {80, 25}}},
      {"a window one column wide", kInput + kField, 33, {{1, 25}, {80, 25}}},
      {"shorter, narrower, taller", path, 70, {{80, 12}, {40, 12}, {80, 25}}},
      {"a stop, then narrower and wider", path, 65, {{50, 25}, {50, 25, true}, {40, 25}, {80, 25}}},
      {"a stop at a new width", path, 70, {{45, 25, true}, {80, 25}}},
      {"narrowed and widened back before the console hears of it", path, 65,
       {{50, 25}, {50, 25, false, false, 20}}},
      {"the same at 80 columns", kInput + kField, 40, {{80, 25, false, false, 9}}},
      {"a frame narrowed below its length and widened", frame, 0, {{13, 25}, {120, 25}}, true},
      {"a frame in a burst of widths",
       frame,
       0,
       {{13, 25}, {40, 25}, {8, 25}, {15, 25}, {60, 25}, {13, 25}, {120, 25}, {80, 25}},
       true},
      {"frames drawn before the console hears of a narrowing",
       frame,
       0,
       {{10, 25, false, true}, {30, 25, false, true}, {6, 25, false, true}, {80, 25}},
       true},
  };
  for (const Case& c : cases) {
    for (Rewrap rewrap : {Rewrap::kNone, Rewrap::kUpward, Rewrap::kDownward}) {
      for (bool cleared : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", a terminal that " + testing::NameOf(rewrap) +
                     (cleared ? ", the shell's lines from the top of a cleared screen" : ""));
        Terminal t(rewrap);
        if (cleared) t.vt.Feed("\x1b[24A");  // `clear`: empty rows below the line
        for (const std::string& line : kBefore) t.vt.Feed(line + "\r\n");
        if (c.frame) {
          t.console.RewriteRow(c.line);
        } else {
          const Console::Position start = t.console.Here();
          t.console.WriteText(c.line);
          t.console.MoveCursor(start, c.cursor);
        }
        t.Show();
        int narrowest = 80;
        bool stopped = false;
        for (const Step& step : c.steps) {
          if (step.stop) {
            t.StopAndGoOn(kShell);
            stopped = true;
          }
          t.Resize(step.columns, step.rows, step.late ? c.line : std::string(), step.via);
          narrowest = std::min({narrowest, step.columns, step.via > 0 ? step.via : 80});
          if (c.frame) {  // the next frame, as the conversion goes on
            t.console.RewriteRow(c.line);
            t.Show();
          }
        }
        const int width = c.steps.back().columns;
        // Cut where the terminal cuts its rows; whole where it re-wraps them.
        std::vector<std::string> before = kBefore;
        if (rewrap == Rewrap::kNone) {
          for (std::string& line : before) {
            line.resize(std::min(line.size(), static_cast<std::size_t>(narrowest)));
            line.erase(line.find_last_not_of(' ') + 1);
          }
        }
        const std::vector<std::string> lines = t.vt.Lines();
        EXPECT_TRUE(HoldsInTurn(lines, before)) << Joined(lines);
        if (stopped) {
          EXPECT_TRUE(HoldsInTurn(lines, {"[1]+  Stopped", "$ fg", "./norvel c"})) << Joined(lines);
        }
        if (c.frame) {
          const std::string shown = c.line.substr(0, static_cast<std::size_t>(width));
          EXPECT_EQ(t.vt.RowAt(t.vt.CursorRow()), shown) << t.vt.History();
          EXPECT_EQ(t.vt.CursorColumn(), 1);
          const std::string all = t.vt.History();
          EXPECT_EQ(all.find("Line "), all.rfind("Line ")) << all;
          continue;
        }
        // A terminal that re-wraps joins again on a widening what it had
        // moved above the line at a narrowing, with the row the line was
        // drawn afresh in, and that row is drawn over: no copy is left where
        // all of it fits in one row of the new width. (Copies of several
        // narrowings in a row, of one far below the line's length, or of a
        // line taller than the window, stay.)
        const int narrow = c.steps[0].columns;
        if (rewrap != Rewrap::kNone && c.steps.size() == 2 && !stopped && width > narrow &&
            (c.cursor / narrow + 1) * narrow <= width &&
            static_cast<int>(c.line.size()) / narrow < t.vt.rows()) {
          const std::string all = Joined(lines), start = c.line.substr(0, 20);
          EXPECT_EQ(all.find(start), all.rfind(start)) << all;
        }
        // A key: where the cursor shows, and in the line's cell.
        t.console.WriteText("#");
        t.Show();
        const int row = t.vt.CursorColumn() > 1 ? t.vt.CursorRow() : t.vt.CursorRow() - 1;
        const int column = t.vt.CursorColumn() > 1 ? t.vt.CursorColumn() - 1 : width;
        ASSERT_GE(row, 1) << t.vt.Text();
        const std::string typed_row = t.vt.RowAt(row);
        ASSERT_GE(typed_row.size(), static_cast<std::size_t>(column)) << t.vt.Text();
        EXPECT_EQ(typed_row[static_cast<std::size_t>(column - 1)], '#') << t.vt.Text();
        std::string typed = c.line;
        typed.resize(std::max(typed.size(), static_cast<std::size_t>(c.cursor) + 1), ' ');
        typed[static_cast<std::size_t>(c.cursor)] = '#';
        const auto w = static_cast<std::size_t>(width);
        const int part = c.cursor / width;
        const int parts = static_cast<int>((typed.size() + w - 1) / w);
        if (parts > t.vt.rows() || row - part < 1) continue;  // taller than the window
        for (int p = 0; p < parts; ++p) {
          std::string want = typed.substr(static_cast<std::size_t>(p) * w, w);
          want.erase(want.find_last_not_of(' ') + 1);
          EXPECT_EQ(t.vt.RowAt(row - part + p), want) << p << "\n" << t.vt.Text();
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel
