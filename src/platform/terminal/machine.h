// What a run needs of its machine: the console (screen and keyboard) and
// the speaker port. The program passes the real ones, tests their models.
#pragma once

#include <cstdint>

#include "platform/terminal/console.h"
#include "platform/terminal/speaker.h"

namespace norvel {

struct Machine {
  Console& console;
  CountingSpeakerPort& speaker;
};

// One speaker sweep; on a terminal a sweep that sounded is one bell.
void Sound(Machine& machine, std::int16_t from, std::int16_t to, std::int16_t count);

}  // namespace norvel
