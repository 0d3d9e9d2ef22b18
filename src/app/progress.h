// The progress row: "Line " and the count, refreshed every 100 lines, and
// a spinner that steps every `doedel_delay` lines.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace norvel {

struct Progress {
  // Lines read so far; kept wide so that inputs beyond 32,767 lines still
  // show their true count.
  long long line_count = 0;
  std::uint8_t doedel_delay = 0;  // 0: the spinner never steps
  int spinner_column = 1;
  int progress_row = 1;
  // Lines left until the next spinner step and counter refresh, and the
  // steps so far: counting down spares two divisions on every line.
  int spinner_left = 0;
  int counter_left = 100;
  long long spinner_steps = 0;
};

void StartProgress(Console& console, Progress& progress);
void AdvanceProgress(Console& console, Progress& progress);
// The same as `lines` calls of AdvanceProgress, the lines between two
// redraws passed over in one step.
void AdvanceProgressBy(Console& console, Progress& progress, long long lines);

}  // namespace norvel
