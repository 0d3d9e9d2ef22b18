#include "platform/terminal/speaker.h"

namespace norvel {
namespace {

// The delay is the tone, so the loop must really run: the volatile counter
// keeps the compiler from removing it.
void CountedDelay(std::int16_t passes) {
  volatile std::int16_t counter = 0;
  for (std::int16_t i = 0; i < passes; ++i) counter = i;
  (void)counter;
}

}  // namespace

void SpeakerSweep(SpeakerPort& port, std::int16_t from, std::int16_t to, std::int16_t count) {
  std::uint8_t value = port.Read();
  // Doubling in 16 bits: a count of 16384 or more wraps and gives no sound.
  auto toggles = static_cast<std::int16_t>(static_cast<std::uint16_t>(count) * 2u);
  std::int16_t d = from;
  while (d != to) {
    for (std::int16_t i = 0; i < toggles; ++i) {
      value ^= 0x02;
      port.Write(value);
      CountedDelay(d);
    }
    d = static_cast<std::int16_t>(from > to ? d - 1 : d + 1);
  }
}

}  // namespace norvel
