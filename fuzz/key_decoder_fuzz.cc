// Any byte stream from a keyboard or a pipe: the keys that come out are
// plain ASCII bytes or 0 and a known scan code, never a stray part of a
// sequence or of a UTF-8 character.
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_decoder.h"

namespace {

void Check(std::string_view bytes, bool from_terminal) {
  std::string keys = norvel::DecodeKeys(bytes, from_terminal);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto k = static_cast<unsigned char>(keys[i]);
    if (k == '\n' || k == 127 || k >= 128) std::abort();  // always Enter, Backspace; no high byte
    if (k == 0) {
      if (i + 1 >= keys.size()) std::abort();
      auto scan = static_cast<unsigned char>(keys[++i]);
      bool known = (scan >= 59 && scan <= 68) ||
                   (scan >= 71 && scan <= 83 && scan != 74 && scan != 76 && scan != 78);
      if (!known) std::abort();
    }
  }
  // Never more keys than bytes, extended keys counted as two.
  if (keys.size() > 2 * bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes, false);
  Check(bytes, true);
  return 0;
}
