#include "input/field_editor.h"

#include <string>
#include <utility>

#include "platform/terminal/cursor_shape.h"
#include "strings/text_ops.h"

namespace norvel {
namespace {

bool Acceptable(std::uint8_t code, const ShortString& allowed) {
  if (allowed.empty()) return code >= 32 && code <= 126;
  return PosFrom(ShortString::Char(code), allowed, 1) != 0;
}

class Editor {
 public:
  Editor(Console& console, EditorSettings& settings, ShortString& text, const ShortString& allowed,
         std::uint8_t width, bool with_undo, bool must_fit)
      : console_(console),
        settings_(settings),
        text_(text),
        allowed_(allowed),
        width_(width),
        with_undo_(with_undo),
        must_fit_(must_fit) {}

  bool Run() {
    column_ = console_.CursorColumn();
    row_ = console_.CursorRow();
    scrolls_ = console_.Scrolls();
    settings_.pending_key = 0;
    index_ = Length() < width_ ? Length() + 1 : Length();
    insert_ = true;
    undo_pos_ = index_;
    console_.SetCursorShape(kNoCursor);
    if (index_ > 1) {
      FirstKey();
    } else {
      console_.WriteText("", width_);
    }
    for (;;) {
      Draw();
      std::uint8_t key = ReadKey();
      Act(key);
      if (key == key::kEnter) return true;
      if (key == key::kEsc) return false;
    }
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  std::uint16_t Shape() const {
    return insert_ ? settings_.insert_shape : settings_.overwrite_shape;
  }
  // The origin's row now: a field that ran past the bottom row has
  // scrolled the screen, and its text with it.
  int Row() const { return row_ - static_cast<int>(console_.Scrolls() - scrolls_); }
  void MoveToOrigin() { PlaceAt(1); }
  void PlaceCursor() { PlaceAt(index_); }
  // A field longer than the rest of its row goes on in the next one; so
  // does its start, once the terminal is narrower than where it began.
  void PlaceAt(int index) {
    int column = column_ + index - 1, row = Row();
    for (; column > console_.width(); column -= console_.width()) ++row;
    console_.MoveCursor(column, row);
  }

  // The proposed text stands; a first acceptable key replaces it, any
  // other key is handled by the loop as usual.
  void FirstKey() {
    WriteField();
    PlaceCursor();
    console_.SetCursorShape(settings_.insert_shape);
    std::uint8_t key = ReadKey();
    if (with_undo_) {
      undo_text_ = text_;
      undo_pos_ = index_;
    }
    if (Acceptable(key, allowed_)) {
      text_ = ShortString::Char(key);
      index_ = 2;
    } else {
      settings_.pending_key = key;
    }
  }

  // A key the decoder swallowed on the way (a UTF-8 character, NUL) is
  // one the field did not get.
  std::uint8_t ReadKey() {
    const long ignored = console_.IgnoredKeys();
    std::uint8_t key = ReadKeyCode(console_, settings_);
    if (console_.IgnoredKeys() != ignored) Misfit();
    return key;
  }
  void Misfit() const {
    if (must_fit_) throw AnswerDoesNotFit{};
  }

  // The text and the blanks behind it in one write, so that no terminal
  // is sent a half-drawn field (the new text over the end of the old).
  void WriteField() {
    MoveToOrigin();
    std::string field = text_.str();
    if (Length() < width_) field.append(static_cast<std::size_t>(width_ - Length()), ' ');
    console_.WriteText(field);
  }

  void Draw() {
    console_.SetCursorShape(kNoCursor);
    WriteField();
    PlaceCursor();
    console_.SetCursorShape(Shape());
  }

  // The keys that only move the cursor; false for any other.
  bool Move(std::uint8_t key) {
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

  void Act(std::uint8_t key) {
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
  void Type(std::uint8_t c, bool typed_at_end) {
    if (!Acceptable(c, allowed_)) {
      if (c != key::kEnter && c != key::kEsc) Misfit();
      return;
    }
    const ShortString one = ShortString::Char(c);
    const auto at = static_cast<std::uint8_t>(index_);
    if (typed_at_end || (insert_ && Length() >= width_)) Misfit();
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

  Console& console_;
  EditorSettings& settings_;
  ShortString& text_;
  const ShortString& allowed_;
  const int width_;
  const bool with_undo_;
  const bool must_fit_;
  bool typed_at_end_ = false;
  int column_ = 1, row_ = 1;
  long scrolls_ = 0;  // the console's scroll count when the edit began
  int index_ = 1;
  bool insert_ = true;
  ShortString undo_text_;
  int undo_pos_ = 1;
};

}  // namespace

bool EditField(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
               std::uint8_t width) {
  return Editor(console, input.field, text, allowed, width, false, input.answers_must_fit).Run();
}

bool EditText(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
              std::uint8_t width) {
  return Editor(console, input.text, text, allowed, width, true, input.answers_must_fit).Run();
}

}  // namespace norvel
