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
}

void AdvanceProgress(Console& console, Progress& progress) {
  long long n = ++progress.line_count;
  if (progress.doedel_delay != 0 && n % progress.doedel_delay == 0) {
    long long k = n / progress.doedel_delay;
    console.MoveCursor(progress.spinner_column, progress.progress_row);
    console.WriteText(std::string_view(&kSpinnerChars[k % 4], 1));
    console.SetCursorShape(kNoCursor);
  }
  if (n % 100 == 0) {
    console.MoveCursor(6, progress.progress_row);
    console.WriteText(std::to_string(n) + "  ");
    console.SetCursorShape(kNoCursor);
    progress.spinner_column = console.CursorColumn();
  }
}

}  // namespace norvel
