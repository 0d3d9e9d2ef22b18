// The progress row: "Line " and the count, refreshed every 100 lines, and
// a spinner that steps every DoedelDelay lines.
//
// The row changes far faster than anyone can read it, so it is drawn in
// frames: when the console would send a new state now, the row is brought
// to the state that the steps so far have made, and lines in between are
// only counted. Where nobody watches (a file, a pipe) only the count is
// kept. A console that takes every state draws every step, as the rules
// read step by step.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/console.h"

namespace norvel {

struct Progress {
  static constexpr int kCounterEvery = 100;  // lines between refreshes of the count
  // Lines read so far; kept wide so that inputs beyond 32,767 lines still
  // show their true count.
  long long line_count = 0;
  std::uint8_t doedel_delay = 0;  // 0: the spinner never steps
  int spinner_column = 1;
  // The row as drawn last, from its first column. Which row of the screen
  // it is on is nobody's business: every frame draws it whole at the
  // cursor, wherever the terminal has that.
  std::string row;
  // Lines left until the next spinner step and counter refresh, and the
  // steps so far, all as counted.
  int spinner_left = 0;
  int counter_left = kCounterEvery;
  long long spinner_steps = 0;
  // What the row shows: the number and the spinner steps drawn.
  long long drawn_counter = 0;
  long long drawn_steps = 0;
  bool started = false;
};

void StartProgress(Console& console, Progress& progress);
void AdvanceProgress(Console& console, Progress& progress);
// The same as `lines` calls of AdvanceProgress.
void AdvanceProgressBy(Console& console, Progress& progress, long long lines);
// The row as the lines so far make it, on the screen now: the last frame
// before the report, a wait or an end.
void ShowProgress(Console& console, Progress& progress);

}  // namespace norvel
