#include "app/progress.h"

#include <string>
#include <string_view>

#include "platform/terminal/cursor_shape.h"

namespace norvel {
namespace {

constexpr char kSpinnerChars[4] = {'-', '\\', '|', '/'};
constexpr int kCounterColumn = 6;

// The number the row shows after `lines` lines.
long long CounterAt(long long lines) {
  return lines / Progress::kCounterEvery * Progress::kCounterEvery;
}

// Right after the number and its two blanks.
int SpinnerColumnFor(long long counter) {
  return kCounterColumn + static_cast<int>(std::to_string(counter).size()) + 2;
}

void Recount(Progress& progress) {
  const long long lines = progress.line_count;
  progress.counter_left =
      static_cast<int>(Progress::kCounterEvery - lines % Progress::kCounterEvery);
  if (const int delay = progress.doedel_delay; delay != 0) {
    progress.spinner_left = static_cast<int>(delay - lines % delay);
    progress.spinner_steps = lines / delay;
  }
}

// The row is cut at the terminal's width: it never wraps, so a narrow
// terminal never scrolls for it.
void DrawSpinner(Console& console, const Progress& progress, int column, long long steps) {
  if (column > console.width()) return;
  console.MoveCursor(column, ProgressRowNow(console, progress));
  console.WriteInRow(std::string_view(&kSpinnerChars[steps % 4], 1));
  console.SetCursorShape(kNoCursor);
}

void DrawCounter(Console& console, Progress& progress, long long counter) {
  if (kCounterColumn <= console.width()) {
    console.MoveCursor(kCounterColumn, ProgressRowNow(console, progress));
    console.WriteInRow(std::to_string(counter) + "  ");
  }
  console.SetCursorShape(kNoCursor);
  progress.spinner_column = SpinnerColumnFor(counter);
  progress.drawn_counter = counter;
}

// From what the row shows to what the lines so far make of it, in the
// order of the steps: a spinner step on or before the last counter refresh
// is drawn at the column of its time, before the number, which may cover
// it; a later one after the number.
void Draw(Console& console, Progress& progress) {
  const int delay = progress.doedel_delay;
  const long long counter = CounterAt(progress.line_count);
  const long long steps = progress.spinner_steps;
  bool spin = steps != progress.drawn_steps;
  const bool refresh = counter != progress.drawn_counter;
  if (spin && refresh && steps * delay <= counter) {
    DrawSpinner(console, progress, SpinnerColumnFor(CounterAt(steps * delay - 1)), steps);
    spin = false;
  }
  if (refresh) DrawCounter(console, progress, counter);
  if (spin) DrawSpinner(console, progress, progress.spinner_column, steps);
  progress.drawn_steps = steps;
}

void Count(Progress& progress, long long lines) {
  progress.line_count += lines;
  Recount(progress);
}

}  // namespace

void StartProgress(Console& console, Progress& progress) {
  console.WriteInRow("Line " + std::to_string(progress.line_count) + "  ");
  progress.progress_row = console.CursorRow();
  progress.scrolls = console.Scrolls();
  Recount(progress);
  progress.drawn_counter = CounterAt(progress.line_count);
  progress.drawn_steps = progress.spinner_steps;
  progress.spinner_column = SpinnerColumnFor(progress.line_count);
  progress.started = true;
}

int ProgressRowNow(const Console& console, const Progress& progress) {
  return progress.progress_row - static_cast<int>(console.Scrolls() - progress.scrolls);
}

void AdvanceProgress(Console& console, Progress& progress) {
  AdvanceProgressBy(console, progress, 1);
}

void AdvanceProgressBy(Console& console, Progress& progress, long long lines) {
  while (lines > 0) {
    if (!console.FrameDue()) return Count(progress, lines);
    // Up to the line before the next redraw nothing changes on the row.
    long long quiet = progress.counter_left - 1;
    if (progress.doedel_delay != 0 && progress.spinner_left - 1 < quiet) {
      quiet = progress.spinner_left - 1;
    }
    if (quiet >= lines) return Count(progress, lines);
    Count(progress, quiet + 1);
    lines -= quiet + 1;
    Draw(console, progress);
  }
}

void ShowProgress(Console& console, Progress& progress) {
  if (!progress.started) return;
  Draw(console, progress);
  console.ShowNow();
}

}  // namespace norvel
