// Any byte stream from a keyboard or a pipe: the keys that come out are
// plain ASCII bytes or 128 plus a known scan code, never 0 nor a stray
// part of a sequence or of a UTF-8 character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"
#include "support/decode_keys.h"

namespace {

void Check(std::string_view bytes, bool from_terminal) {
  std::string keys = norvel::testing::DecodeKeys(bytes, from_terminal);
  for (char c : keys) {
    auto k = static_cast<unsigned char>(c);
    if (k == 0 || k == '\n' || k == 127) std::abort();  // no NUL; always Enter, Backspace
    if (norvel::key::IsExtended(k)) {
      unsigned scan = k - 128u;
      bool known = (scan >= 59 && scan <= 68) ||
                   (scan >= 71 && scan <= 83 && scan != 74 && scan != 76 && scan != 78);
      if (!known) std::abort();
    }
  }
  // Never more keys than bytes.
  if (keys.size() > bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes, false);
  Check(bytes, true);
  return 0;
}
