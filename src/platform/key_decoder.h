// Turns the bytes a terminal (or a script) sends into the key codes of a
// PC keyboard: plain keys as their byte, extended keys as 0 and a scan code.
// Bytes in, keys out: the decoder knows nothing of files or time, the
// caller tells it when the pause after a lone Esc has run out.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace norvel {

namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
}  // namespace scan

class KeyDecoder {
 public:
  void Feed(std::uint8_t byte);
  // Nothing followed within the pause: a pending Esc is the Esc key, an
  // unfinished sequence is dropped.
  void Timeout();
  // True while an Esc or a sequence waits for more bytes.
  bool Waiting() const { return state_ != State::kGround; }

  bool HasOutput() const { return !out_.empty(); }
  std::uint8_t Take();

 private:
  enum class State { kGround, kEscape, kCsi, kCsiBracket, kSs3 };

  void Ground(std::uint8_t byte);
  void Extended(std::uint8_t scan_code);
  void FinishCsi(std::uint8_t final_byte);
  void FinishSs3(std::uint8_t final_byte);

  State state_ = State::kGround;
  std::string params_;
  bool after_cr_ = false;
  std::deque<std::uint8_t> out_;
};

// All keys of a finished byte stream, for tests and tools.
std::string DecodeKeys(std::string_view bytes);

}  // namespace norvel
