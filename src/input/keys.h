// What the editors share: their settings for the run, how a key left an
// edit, and the one way a scripted answer is refused. The key codes
// themselves are the decoder's (platform/terminal/key_decoder.h): plain
// keys are their byte, extended keys 128 plus their scan code.
#pragma once

#include <cstdint>

#include "platform/terminal/console.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/key_decoder.h"
#include "strings/short_string.h"

namespace norvel {

// The settings of one editor; they live for the whole run.
struct EditorSettings {
  std::uint16_t insert_shape;
  std::uint16_t overwrite_shape;
};

// A field's edit as it stood when Esc ended it. When the next key turns out
// to be the rest of a key sequence that Esc began (its bytes came slowly,
// see KeyDecoder), the field restarted at the same place takes this back,
// so that the key acts as if it had come whole.
struct EscapedEdit {
  bool kept = false;
  Console::Position origin{1, 1, 0};
  ShortString text;
  int index = 1;
  bool insert = true;
  bool first_key = false;
  bool typed_at_end = false;
  ShortString undo_text;
  int undo_pos = 1;
};

// The console input's state for the run: both editors' settings and the
// numeric entry's values.
struct InputState {
  EditorSettings field{kUnderlineCursor, kBlockCursor};
  EditorSettings text{kBlockCursor, kUnderlineCursor};
  // Keys from a script: a key that a field would drop, or that would
  // overwrite what was typed before it, ends the edit with AnswerDoesNotFit,
  // since nobody sees the field. At a terminal the user sees it.
  bool answers_must_fit = false;
  std::uint8_t number_class = 1;
  std::int32_t number_value = 0;
  double real_value = 0;
  EscapedEdit escaped;
};

// Thrown by the fields when `answers_must_fit` and an answer does not fit.
struct AnswerDoesNotFit {};

// Where one key left an edit: still going, or ended with Enter (a choice:
// a key of its set) or with Esc.
enum class EditStep { kEditing, kAccepted, kEscaped };

}  // namespace norvel
