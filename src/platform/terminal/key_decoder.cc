#include "platform/terminal/key_decoder.h"

#include <cstdlib>

namespace norvel {
namespace {

constexpr std::uint8_t kEsc = 27;

bool IsParameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The scan code of a final letter that cursor and function keys share
// between "ESC [" and "ESC O" forms; 0 when the letter is none of them.
std::uint8_t LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': return scan::kF1;
    case 'Q': return scan::kF1 + 1;
    case 'R': return scan::kF1 + 2;
    case 'S': return scan::kF1 + 3;
    default: return 0;
  }
}

// "ESC [ n ~": the number before any ";" modifiers.
std::uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4:
    case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<std::uint8_t>(scan::kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<std::uint8_t>(scan::kF1 + n - 12);
    default: return 0;
  }
}

}  // namespace

std::uint8_t KeyDecoder::Take() {
  const Key k = out_.front();
  out_.pop_front();
  took_back_esc_ = k.takes_back_esc;
  return k.code;
}

void KeyDecoder::Extended(std::uint8_t scan_code) {
  if (scan_code == 0 || alt_) {  // unknown, or with Alt: swallowed whole
    ++ignored_;
    return;
  }
  out_.push_back({key::Extended(scan_code), takes_back_esc_});
}

void KeyDecoder::Elapse(std::uint8_t byte, long long at_ms) {
  const long long gap = at_ms - last_at_;
  switch (state_) {
    case State::kEscape:
      // The caller did not wait out the pause: the byte came too late to
      // be part of the Esc's key.
      if (at_ms - esc_at_ > kEscapePauseMs) Timeout();
      break;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kSs3:
      if (gap > kSequenceGapMs) {
        if (!TypedO()) ++ignored_;  // a sequence left unfinished, dropped whole
        state_ = State::kGround;
        alt_ = false;
      }
      break;
    case State::kGround:
    case State::kUtf8: break;
  }
  if (state_ == State::kGround && esc_given_) {
    esc_given_ = false;
    if ((byte == '[' || byte == 'O') && at_ms - esc_at_ <= kSequenceGapMs) {
      state_ = State::kEscape;  // the sequence that Esc began, after all
      takes_back_esc_ = true;
    }
  }
}

void KeyDecoder::Feed(std::uint8_t byte, long long at_ms) {
  Elapse(byte, at_ms);
  last_at_ = at_ms;
  Step(byte);
  if (state_ == State::kGround) {
    alt_ = false;  // the Alt key is complete
    takes_back_esc_ = false;
  }
}

void KeyDecoder::Alt(std::uint8_t byte) {
  alt_ = true;
  if (byte == kEsc) return;  // Alt+Esc, or Alt with a key sequence: still Esc state
  state_ = State::kGround;
  Ground(byte);
}

void KeyDecoder::Step(std::uint8_t byte) {
  switch (state_) {
    case State::kGround: Ground(byte); return;
    case State::kEscape: AfterEscape(byte); return;
    case State::kCsi: InCsi(byte); return;
    case State::kCsiBracket: AfterCsiBracket(byte); return;
    case State::kSs3: InSs3(byte); return;
    case State::kUtf8: InUtf8(byte); return;
  }
}

// A broken sequence or character is dropped; the byte that broke it counts.
void KeyDecoder::Broken(std::uint8_t byte) {
  state_ = State::kGround;
  ++ignored_;
  Ground(byte);
}

void KeyDecoder::AfterEscape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    params_.clear();
  } else if (from_terminal_) {
    Alt(byte);
  } else {
    // From a script: the Esc key, then that byte.
    state_ = State::kGround;
    out_.push_back({kEsc, false});
    Ground(byte);
  }
}

void KeyDecoder::InCsi(std::uint8_t byte) {
  if (params_.empty() && byte == '[') {
    state_ = State::kCsiBracket;  // the Linux console's F1..F5
  } else if (Sequence(byte)) {
    FinishCsi(byte);
  }
}

void KeyDecoder::AfterCsiBracket(std::uint8_t byte) {
  state_ = State::kGround;
  if (byte >= 'A' && byte <= 'E') {
    Extended(static_cast<std::uint8_t>(scan::kF1 + (byte - 'A')));
  } else {
    ++ignored_;
    if (!IsFinal(byte)) Ground(byte);
  }
}

void KeyDecoder::InSs3(std::uint8_t byte) {
  if (LetterKey(byte) == 0 && TypedO()) {
    state_ = State::kGround;
    Ground(byte);
    return;
  }
  if (Sequence(byte)) FinishSs3(byte);
}

// Every "Esc O" key is one letter after the O, while a name typed right
// after the Esc key may well start with O: an O that no such letter
// follows, after an Esc already given out, was typed.
bool KeyDecoder::TypedO() {
  if (state_ != State::kSs3 || !takes_back_esc_) return false;
  takes_back_esc_ = false;
  out_.push_back({'O', false});
  return true;
}

bool KeyDecoder::Sequence(std::uint8_t byte) {
  if (IsParameter(byte) || IsIntermediate(byte)) {
    if (params_.size() < kMostParams) params_.push_back(static_cast<char>(byte));
    return false;
  }
  if (!IsFinal(byte)) {
    Broken(byte);
    return false;
  }
  state_ = State::kGround;
  return true;
}

void KeyDecoder::InUtf8(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0xBF) {
    if (--continuation_left_ == 0) {
      state_ = State::kGround;  // one ignored key
      ++ignored_;
    }
  } else {
    Broken(byte);
  }
}

void KeyDecoder::Ground(std::uint8_t byte) {
  bool was_cr = after_cr_;
  after_cr_ = false;
  if (byte >= 0x80) {
    // Lead bytes of UTF-8 characters equal PC scan codes (π would be End);
    // no byte of this range is a key.
    continuation_left_ = byte >= 0xC2 && byte <= 0xDF   ? 1
                         : byte >= 0xE0 && byte <= 0xEF ? 2
                         : byte >= 0xF0 && byte <= 0xF4 ? 3
                                                        : 0;
    if (continuation_left_ > 0) {
      state_ = State::kUtf8;  // counted once it is whole
    } else {
      ++ignored_;
    }
    return;
  }
  if (alt_) {
    if (byte != kEsc) {  // Alt+key: no key at all
      ++ignored_;
      return;
    }
    alt_ = false;  // an Esc starts a key of its own
  }
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      esc_at_ = last_at_;
      return;
    case '\r':
      after_cr_ = true;
      out_.push_back({13, false});
      return;
    case '\n':
      if (!was_cr) out_.push_back({13, false});  // LF is Enter; CR LF is one Enter
      return;
    case 127:
      out_.push_back({8, false});  // what terminals send for Backspace
      return;
    case 0:
      // NUL is no key: no key code is 0.
      ++ignored_;
      return;
    default: out_.push_back({byte, false});
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte) {
  if (final_byte == '~') {
    Extended(TildeKey(std::atoi(params_.c_str())));
    return;
  }
  // Modified keys (ESC [ 1 ; 5 C) count as the plain key.
  bool plain_params = params_.find_first_not_of("0123456789;") == std::string::npos;
  // F1..F4 come as "ESC [ P" or, modified, "ESC [ 1 ; m P"; other numbers
  // before R are the terminal's cursor position report, not a key.
  bool function_key = final_byte >= 'P' && final_byte <= 'S';
  if (function_key && !params_.empty() && params_.rfind("1;", 0) != 0) plain_params = false;
  Extended(plain_params ? LetterKey(final_byte) : 0);
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte) { Extended(LetterKey(final_byte)); }

void KeyDecoder::Timeout() {
  if (state_ == State::kEscape && !alt_) {
    out_.push_back({kEsc, false});
    esc_given_ = true;
  } else if (state_ != State::kGround && !TypedO()) {
    ++ignored_;  // an unfinished sequence or character
  }
  state_ = State::kGround;
  alt_ = false;
  takes_back_esc_ = false;
}

}  // namespace norvel
