/*
 * Turns a sweep's counted port writes into at most one bell.
 */
#include "platform/terminal/machine.h"

namespace norvel {

void Sound(Machine& machine, std::int16_t from, std::int16_t to, std::int16_t count) {
  // Otherwise an earlier sweep's writes would ring for a silent one, as when from equals to.
  machine.speaker.ResetWrites();
  SpeakerSweep(machine.speaker, from, to, count);
  if (machine.speaker.writes() > 0) machine.console.Bell();
}

}  // namespace norvel
