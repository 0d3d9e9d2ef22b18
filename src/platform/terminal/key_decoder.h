// Turns the bytes a terminal (or a script) sends into the key codes the
// editors use: plain keys as their byte, the extended keys of a PC
// keyboard as 128 plus their scan code, in one code each (never 0).
// Bytes in, keys out: the decoder knows nothing of files or clocks. The
// caller tells it when each byte arrived and when the pause after a lone
// Esc has run out.
//
// A slow link (ssh, a serial line) may deliver the bytes of one key far
// apart. A lone Esc must act at once, yet "Esc [ D" whose bytes come 400 ms
// apart is still Left: no wait can tell the two apart when the Esc comes.
// So an Esc that nothing followed within kEscapePauseMs is given out as
// the Esc key, and a "[" or "O" that still comes within kSequenceGapMs of
// it begins a key sequence all the same; the key that finishes it takes
// that Esc back (TookBackEsc), and a field undoes what the Esc did. Inside
// a sequence each byte may come up to kSequenceGapMs after the one before;
// later, the sequence is dropped and the byte counts on its own. Either
// way no byte of a sequence ever becomes a key of its own. Only an "O"
// that no letter of an "Esc O" key follows, after the Esc key, was typed
// (a name after Esc): it is the key O.
//
// Bytes of 128 and more never become keys: a UTF-8 character (its lead
// byte and continuation bytes) is one ignored key, a stray high byte is
// ignored. At a terminal, Esc followed at once by another key is that key
// with Alt, also ignored: only a lone Esc is Esc. From a script there is
// no "at once", so Esc and the byte after it are two keys there; only
// "Esc [" and "Esc O" start a key sequence in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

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

namespace key {
inline constexpr std::uint8_t kCtrlG = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
// The code of an extended key; no plain key comes as 128 or more.
constexpr std::uint8_t Extended(std::uint8_t scan_code) {
  return static_cast<std::uint8_t>(128 + scan_code);
}
constexpr bool IsExtended(std::uint8_t code) { return code >= 128; }
inline constexpr std::uint8_t kHome = Extended(scan::kHome);  // 199
inline constexpr std::uint8_t kUp = Extended(scan::kUp);
inline constexpr std::uint8_t kLeft = Extended(scan::kLeft);
inline constexpr std::uint8_t kRight = Extended(scan::kRight);
inline constexpr std::uint8_t kEnd = Extended(scan::kEnd);
inline constexpr std::uint8_t kIns = Extended(scan::kIns);
inline constexpr std::uint8_t kDel = Extended(scan::kDel);
}  // namespace key

class KeyDecoder {
 public:
  // How long a lone Esc waits for more before it is the Esc key: a key
  // that comes sooner came with it (Alt), or began a sequence.
  static constexpr long long kEscapePauseMs = 50;
  // The longest gap between two bytes of one key sequence, as shells'
  // line editors allow.
  static constexpr long long kSequenceGapMs = 500;

  void SetFromTerminal(bool from_terminal) { from_terminal_ = from_terminal; }
  // A byte that arrived at `at_ms` (any clock that never goes back); without
  // a time, it came at once after the byte before.
  void Feed(std::uint8_t byte, long long at_ms);
  void Feed(std::uint8_t byte) { Feed(byte, last_at_); }
  // Nothing followed within the pause (or the input ended): a pending Esc
  // is the Esc key, an unfinished sequence or character is dropped.
  void Timeout();
  // True while a lone Esc waits out its pause: the caller then waits at
  // most kEscapePauseMs for the next byte, and calls Timeout if none came.
  bool Waiting() const { return state_ == State::kEscape; }

  bool HasOutput() const { return !out_.empty(); }
  // How many keys came in and became none (NUL, a UTF-8 character, an
  // unknown sequence, a key with Alt): a script's answer may have lost one.
  long Ignored() const { return ignored_; }
  std::uint8_t Peek() const { return out_.front().code; }
  std::uint8_t Take();
  // The key last taken finished a sequence whose Esc was given out before
  // it as the Esc key: that Esc was no key.
  bool TookBackEsc() const { return took_back_esc_; }

 private:
  enum class State { kGround, kEscape, kCsi, kCsiBracket, kSs3, kUtf8 };

  // Hands the byte to the step of the state the decoder is in.
  void Step(std::uint8_t byte);
  // The steps, one per State.
  void Ground(std::uint8_t byte);
  void AfterEscape(std::uint8_t byte);
  void InCsi(std::uint8_t byte);
  void AfterCsiBracket(std::uint8_t byte);
  void InSs3(std::uint8_t byte);
  void InUtf8(std::uint8_t byte);
  // A byte inside a CSI or SS3 sequence: a parameter or intermediate byte
  // is kept (the first kMostParams of them), any other but a final one
  // breaks the sequence. True for the final byte, which ends it.
  bool Sequence(std::uint8_t byte);
  // What a finished sequence, or a byte that breaks one, comes to.
  void Broken(std::uint8_t byte);
  void Extended(std::uint8_t scan_code);
  void FinishCsi(std::uint8_t final_byte);
  void FinishSs3(std::uint8_t final_byte);
  void Alt(std::uint8_t byte);
  // An "O" that began no key after all is given out as that key; false
  // unless one waits.
  bool TypedO();
  // What the time since the last byte says before `byte` is decoded.
  void Elapse(std::uint8_t byte, long long at_ms);

  struct Key {
    std::uint8_t code;
    bool takes_back_esc;
  };

  State state_ = State::kGround;
  bool from_terminal_ = false;
  bool alt_ = false;           // what is being decoded came with Alt: dropped
  int continuation_left_ = 0;  // UTF-8 bytes still to come
  long ignored_ = 0;
  static constexpr std::size_t kMostParams = 16;
  std::string params_;
  bool after_cr_ = false;
  long long last_at_ = 0;  // when the last byte arrived
  long long esc_at_ = 0;   // when the last Esc arrived
  // The last Esc was given out as the Esc key; a "[" or "O" soon after it
  // still begins a sequence, which takes it back.
  bool esc_given_ = false;
  bool takes_back_esc_ = false;  // the sequence being decoded does
  bool took_back_esc_ = false;
  std::deque<Key> out_;
};

}  // namespace norvel
