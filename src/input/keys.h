// Key codes as the editors see them: plain keys are their byte, extended
// keys 128 plus their scan code.
#pragma once

#include <cstdint>

#include "platform/terminal/console.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/key_decoder.h"

namespace norvel {

namespace key {
inline constexpr std::uint8_t kCtrlG = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t Extended(std::uint8_t scan_code) {
  return static_cast<std::uint8_t>(128 + scan_code);
}
inline constexpr std::uint8_t kHome = Extended(scan::kHome);  // 199
inline constexpr std::uint8_t kUp = Extended(scan::kUp);
inline constexpr std::uint8_t kLeft = Extended(scan::kLeft);
inline constexpr std::uint8_t kRight = Extended(scan::kRight);
inline constexpr std::uint8_t kEnd = Extended(scan::kEnd);
inline constexpr std::uint8_t kIns = Extended(scan::kIns);
inline constexpr std::uint8_t kDel = Extended(scan::kDel);
}  // namespace key

// The settings of one editor; they live for the whole run.
struct EditorSettings {
  std::uint8_t pending_key = 0;  // held back by the first-key step
  std::uint16_t insert_shape;
  std::uint16_t overwrite_shape;
};

// The console input's state for the run: both editors' settings and the
// numeric entry's values.
struct InputState {
  EditorSettings field{0, kUnderlineCursor, kBlockCursor};
  EditorSettings text{0, kBlockCursor, kUnderlineCursor};
  // Keys from a script: a key that a field would drop, or that would
  // overwrite what was typed before it, ends the edit with AnswerDoesNotFit,
  // since nobody sees the field. At a terminal the user sees it.
  bool answers_must_fit = false;
  std::uint8_t number_class = 1;
  std::int32_t number_value = 0;
  double real_value = 0;
};

// Thrown by the fields when `answers_must_fit` and an answer does not fit.
struct AnswerDoesNotFit {};

// The next key: a held-back key first, else one from the keyboard.
std::uint8_t ReadKeyCode(Console& console, EditorSettings& settings);

}  // namespace norvel
