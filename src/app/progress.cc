#include "app/progress.h"

#include <string>

#include "platform/cursor_shape.h"

namespace norvel {
namespace {

constexpr char kSpinnerChars[4] = {'-', '\\', '|', '/'};

}  // namespace

void StartProgress(Console& console, Progress& progress) {
  console.WriteText("Line " + std::to_string(progress.line_count) + "  ");
  progress.spinner_column = console.CursorColumn();
  progress.progress_row = console.CursorRow();
  progress.spinner_left = progress.doedel_delay;
  progress.counter_left = 100;
  progress.spinner_steps = 0;
}

void AdvanceProgress(Console& console, Progress& progress) {
  ++progress.line_count;
  // A spinner step every doedel_delay lines (never for 0).
  if (progress.doedel_delay != 0 && --progress.spinner_left == 0) {
    progress.spinner_left = progress.doedel_delay;
    long long k = ++progress.spinner_steps;  // the line count divided by the rate
    console.MoveCursor(progress.spinner_column, progress.progress_row);
    console.WriteText(std::string_view(&kSpinnerChars[k % 4], 1));
    console.SetCursorShape(kNoCursor);
  }
  // The counter every 100 lines.
  if (--progress.counter_left == 0) {
    progress.counter_left = 100;
    console.MoveCursor(6, progress.progress_row);
    console.WriteText(std::to_string(progress.line_count) + "  ");
    console.SetCursorShape(kNoCursor);
    progress.spinner_column = console.CursorColumn();
  }
}

void AdvanceProgressBy(Console& console, Progress& progress, long long lines) {
  while (lines > 0) {
    // Up to the line before the next redraw nothing is drawn.
    long long quiet = progress.counter_left - 1;
    if (progress.doedel_delay != 0 && progress.spinner_left - 1 < quiet) {
      quiet = progress.spinner_left - 1;
    }
    if (quiet >= lines) quiet = lines;
    progress.line_count += quiet;
    progress.counter_left -= static_cast<int>(quiet);
    if (progress.doedel_delay != 0) progress.spinner_left -= static_cast<int>(quiet);
    lines -= quiet;
    if (lines > 0) {
      AdvanceProgress(console, progress);
      --lines;
    }
  }
}

}  // namespace norvel
