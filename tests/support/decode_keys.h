// All keys of a finished byte stream, for tests and the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"

namespace norvel::testing {

// `from_terminal` as if each byte followed the one before at once.
inline std::string DecodeKeys(std::string_view bytes, bool from_terminal = false) {
  KeyDecoder decoder;
  decoder.SetFromTerminal(from_terminal);
  std::string keys;
  for (char c : bytes) {
    decoder.Feed(static_cast<std::uint8_t>(c));
    while (decoder.HasOutput()) keys.push_back(static_cast<char>(decoder.Take()));
  }
  decoder.Timeout();
  while (decoder.HasOutput()) keys.push_back(static_cast<char>(decoder.Take()));
  return keys;
}

}  // namespace norvel::testing
