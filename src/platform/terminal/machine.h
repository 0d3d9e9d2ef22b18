// What a run needs of its machine: the console (screen and keyboard) and
// the speaker port. The program passes the real ones, tests their models.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/terminal/console.h"
#include "platform/terminal/speaker.h"

namespace norvel {

struct Machine {
  Console& console;
  CountingSpeakerPort& speaker;
  // The console the dialog is drawn on: that of the terminal its keys are
  // typed on, when standard output is not that terminal. Empty: `console`.
  std::function<Console&()> dialog_console = {};

  Console& DialogConsole() { return dialog_console ? dialog_console() : console; }
};

// One speaker sweep; on a terminal a sweep that sounded is one bell.
void Sound(Machine& machine, std::int16_t from, std::int16_t to, std::int16_t count);

}  // namespace norvel
