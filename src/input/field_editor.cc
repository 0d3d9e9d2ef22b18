#include "input/field_editor.h"

#include <cstddef>
#include <string>
#include <utility>

#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/key_decoder.h"
#include "strings/text_ops.h"

namespace norvel {
namespace {

bool Acceptable(std::uint8_t code, const ShortString& allowed) {
  if (allowed.empty()) return code >= 32 && code <= 126;
  return PosFrom(ShortString::Char(code), allowed, 1) != 0;
}

}  // namespace

FieldEditor FieldEditor::ForField(Console& console, InputState& input, ShortString& text,
                                  const ShortString& allowed, std::uint8_t width) {
  return FieldEditor(console, input.field, input.escaped, text, allowed, width, false,
                     input.answers_must_fit);
}

FieldEditor FieldEditor::ForText(Console& console, InputState& input, ShortString& text,
                                 const ShortString& allowed, std::uint8_t width) {
  return FieldEditor(console, input.text, input.escaped, text, allowed, width, true,
                     input.answers_must_fit);
}

void FieldEditor::Start() {
  origin_ = console_.Here();
  index_ = Length() < width_ ? Length() + 1 : Length();
  insert_ = true;
  typed_at_end_ = false;
  undo_text_.Clear();
  undo_pos_ = index_;
  console_.SetCursorShape(kNoCursor);
  first_key_ = index_ > 1;
  if (!first_key_) {
    console_.WriteText("", width_);
    Draw();
    return;
  }
  WriteField();
  PlaceCursor();
  console_.SetCursorShape(settings_.insert_shape);
}

EditStep FieldEditor::Act(std::uint8_t key) {
  if (key == key::kEsc) KeepForEsc();
  if (std::exchange(first_key_, false)) {
    const bool taken = FirstKey(key);
    Draw();
    if (taken) return EditStep::kEditing;  // else handled as any other key
  }
  Apply(key);
  if (key == key::kEnter) return EditStep::kAccepted;
  if (key == key::kEsc) return EditStep::kEscaped;
  Draw();
  return EditStep::kEditing;
}

EditStep FieldEditor::Run() {
  Start();
  for (;;) {
    EditStep step = Act(ReadKey());
    if (step != EditStep::kEditing) return step;
  }
}

std::uint16_t FieldEditor::Shape() const {
  return insert_ ? settings_.insert_shape : settings_.overwrite_shape;
}

void FieldEditor::PlaceCursor() { PlaceAt(index_); }

// A field longer than the rest of its row goes on in the next one; its
// start is a cell of its line, wherever a new width puts that.
void FieldEditor::PlaceAt(int index) { console_.MoveCursor(origin_, index - 1); }

// The proposed text stands; a first acceptable key replaces it, any
// other key is handled as usual. True when it took the key.
bool FieldEditor::FirstKey(std::uint8_t key) {
  if (with_undo_) {
    undo_text_ = text_;
    undo_pos_ = index_;
  }
  if (!Acceptable(key, allowed_)) return false;
  text_ = ShortString::Char(key);
  index_ = 2;
  return true;
}

std::uint8_t FieldEditor::ReadKey() {
  const long ignored = console_.IgnoredKeys();
  std::uint8_t key = console_.ReadRawKey();
  if (console_.IgnoredKeys() != ignored) KeyDoesNotFit();
  if (console_.TookBackEsc()) TakeBackEsc();
  escaped_.kept = false;
  return key;
}

void FieldEditor::KeepForEsc() {
  escaped_ = {true,       origin_,       text_,      index_,   insert_,
              first_key_, typed_at_end_, undo_text_, undo_pos_};
}

// Only the same field, restarted where it stood, takes it back: anything
// else an Esc led to stands.
void FieldEditor::TakeBackEsc() {
  const Console::Position& was = escaped_.origin;
  if (!escaped_.kept || was.column != origin_.column || was.row != origin_.row ||
      was.scrolls != origin_.scrolls || was.line != origin_.line || was.offset != origin_.offset) {
    return;
  }
  text_ = escaped_.text;
  index_ = escaped_.index;
  insert_ = escaped_.insert;
  first_key_ = escaped_.first_key;
  typed_at_end_ = escaped_.typed_at_end;
  undo_text_ = escaped_.undo_text;
  undo_pos_ = escaped_.undo_pos;
  Draw();
}

void FieldEditor::KeyDoesNotFit() const {
  if (must_fit_) throw AnswerDoesNotFit{};
}

// The text and the blanks behind it in one write, so that no terminal
// is sent a half-drawn field (the new text over the end of the old).
void FieldEditor::WriteField() {
  std::string field = text_.str();
  if (Length() < width_) field.append(static_cast<std::size_t>(width_ - Length()), ' ');
  console_.WriteAt(origin_, field);
}

void FieldEditor::Draw() {
  console_.SetCursorShape(kNoCursor);
  WriteField();
  PlaceCursor();
  console_.SetCursorShape(Shape());
}

// The keys that only move the cursor; false for any other.
bool FieldEditor::Move(std::uint8_t key) {
  switch (key) {
    case key::kLeft:
      if (index_ > 1) --index_;
      return true;
    case key::kRight:
      if (index_ <= Length() && index_ < width_) ++index_;
      return true;
    case key::kHome: index_ = 1; return true;
    case key::kEnd:
      if (with_undo_) undo_pos_ = index_;
      index_ = Length() < width_ ? Length() + 1 : width_;
      return true;
    default: return false;
  }
}

void FieldEditor::Apply(std::uint8_t key) {
  const bool typed_at_end = std::exchange(typed_at_end_, false);
  if (Move(key)) return;
  switch (key) {
    case key::kBackspace:
      if (index_ > 1) {
        --index_;
        text_ = CutStr(text_, static_cast<std::uint8_t>(index_), 1);
      }
      return;
    case key::kCtrlG:
      if (index_ <= Length()) {
        if (with_undo_) undo_text_ = text_;
        text_ = CutStr(text_, static_cast<std::uint8_t>(index_), 1);
      }
      return;
    case key::kDel:
      if (with_undo_) {
        undo_text_ = text_;
        undo_pos_ = index_;
      }
      text_.Clear();
      index_ = 1;
      return;
    case key::kIns:
      insert_ = !insert_;
      console_.SetCursorShape(Shape());
      return;
    case key::kUp:
      if (with_undo_) {
        if (!undo_text_.empty()) {
          text_ = undo_text_;
          index_ = undo_pos_;
        }
        return;
      }
      break;  // an ordinary key in the plain editor
    default: break;
  }
  Type(key, typed_at_end);
}

// A key that is no editing key. `typed_at_end`: the key before was typed
// into the last column, where the cursor stays; this one would take its
// place.
void FieldEditor::Type(std::uint8_t c, bool typed_at_end) {
  if (!Acceptable(c, allowed_)) {
    if (c != key::kEnter && c != key::kEsc) KeyDoesNotFit();
    return;
  }
  const ShortString one = ShortString::Char(c);
  const auto at = static_cast<std::uint8_t>(index_);
  if (typed_at_end || (insert_ && Length() >= width_)) KeyDoesNotFit();
  typed_at_end_ = index_ == width_;
  if (insert_) {
    if (Length() < width_) {
      text_ = InsertStr(one, text_, at, '0');
      if (index_ < width_) ++index_;
    } else if (index_ == width_) {
      text_.set_at_position(static_cast<std::size_t>(index_),
                            c);  // a full field: the last column is overwritten
    }
    return;
  }
  if (index_ <= Length()) {
    text_.set_at_position(static_cast<std::size_t>(index_), c);
  } else {
    // One past the end grows the text; further out (after an undo) the
    // gap is filled as insert mode fills it.
    text_ = InsertStr(one, text_, at, '0');
  }
  if (index_ < width_) ++index_;
}

bool EditField(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
               std::uint8_t width) {
  return FieldEditor::ForField(console, input, text, allowed, width).Run() == EditStep::kAccepted;
}

bool EditText(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
              std::uint8_t width) {
  return FieldEditor::ForText(console, input, text, allowed, width).Run() == EditStep::kAccepted;
}

}  // namespace norvel
