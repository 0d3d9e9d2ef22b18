#include "input/keys.h"

namespace norvel {

std::uint8_t ReadKeyCode(Console& console, EditorSettings& settings) {
  if (settings.pending_key != 0) {
    std::uint8_t key = settings.pending_key;
    settings.pending_key = 0;
    return key;
  }
  std::uint8_t b = console.ReadRawKey();
  if (b != 0) return b;
  for (;;) {
    // The byte after the 0 is the scan code; one that cannot be (0 or
    // above 127) is dropped and the next byte is taken in its place.
    b = console.ReadRawKey();
    if (b >= 1 && b <= 127) return static_cast<std::uint8_t>(b + 128);
  }
}

}  // namespace norvel
