#include "app/progress.h"

#include <algorithm>
#include <cstddef>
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

// Text into the row as it will be drawn, from `column` on.
void PutInRow(std::string& row, int column, std::string_view text) {
  const auto at = static_cast<std::size_t>(column - 1);
  if (row.size() < at + text.size()) row.resize(at + text.size(), ' ');
  // Copied over cells that are there by now: a replace of the same length
  // would still take its path for moving the rest, which GCC's LTO build
  // warns of as an overflow.
  std::copy(text.begin(), text.end(), row.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutSpinner(Progress& progress, int column, long long steps) {
  PutInRow(progress.row, column, std::string_view(&kSpinnerChars[steps % 4], 1));
}

void PutCounter(Progress& progress, long long counter) {
  PutInRow(progress.row, kCounterColumn, std::to_string(counter) + "  ");
  progress.spinner_column = SpinnerColumnFor(counter);
  progress.drawn_counter = counter;
}

// From what the row shows to what the lines so far make of it, in the
// order of the steps: a spinner step on or before the last counter refresh
// is put at the column of its time, before the number, which may cover
// it; a later one after the number. Then the row goes out whole, from its
// first column: the console cuts it at the terminal's width, so a narrow
// terminal never scrolls for it, and no frame depends on which row the
// terminal's cursor is on.
void Draw(Console& console, Progress& progress) {
  const int delay = progress.doedel_delay;
  const long long counter = CounterAt(progress.line_count);
  const long long steps = progress.spinner_steps;
  bool spin = steps != progress.drawn_steps;
  const bool refresh = counter != progress.drawn_counter;
  if (!spin && !refresh) return;
  if (spin && refresh && steps * delay <= counter) {
    PutSpinner(progress, SpinnerColumnFor(CounterAt(steps * delay - 1)), steps);
    spin = false;
  }
  if (refresh) PutCounter(progress, counter);
  if (spin) PutSpinner(progress, progress.spinner_column, steps);
  progress.drawn_steps = steps;
  console.SetCursorShape(kNoCursor);
  console.RewriteRow(progress.row);
}

void Count(Progress& progress, long long lines) {
  progress.line_count += lines;
  Recount(progress);
}

}  // namespace

void StartProgress(Console& console, Progress& progress) {
  progress.row = "Line " + std::to_string(progress.line_count) + "  ";
  console.RewriteRow(progress.row);
  Recount(progress);
  progress.drawn_counter = CounterAt(progress.line_count);
  progress.drawn_steps = progress.spinner_steps;
  progress.spinner_column = SpinnerColumnFor(progress.line_count);
  progress.started = true;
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
