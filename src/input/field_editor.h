// Single-line field editors: insert and overwrite modes, cursor keys, a
// list of acceptable characters. The field starts at the cursor; the text
// is edited in the caller's variable.
#pragma once

#include <cstdint>

#include "input/keys.h"
#include "platform/terminal/console.h"
#include "strings/short_string.h"

namespace norvel {

// One edit of a field, fed a key at a time: Start draws the field at the
// cursor, Act takes the next key and says whether the edit goes on. Empty
// `allowed` means every character from blank to tilde.
class FieldEditor {
 public:
  // EditField's editor, and EditText's: Up brings back the text as it was
  // before the last clearing key, and the two modes' shapes are swapped.
  static FieldEditor ForField(Console& console, InputState& input, ShortString& text,
                              const ShortString& allowed, std::uint8_t width);
  static FieldEditor ForText(Console& console, InputState& input, ShortString& text,
                             const ShortString& allowed, std::uint8_t width);

  void Start();
  EditStep Act(std::uint8_t key);
  // Start, then the console's keys until Enter or Esc.
  EditStep Run();
  // The next key from the console. One the decoder swallowed on the way (a
  // UTF-8 character, NUL) is one the field did not get.
  std::uint8_t ReadKey();

 private:
  FieldEditor(Console& console, const EditorSettings& settings, EscapedEdit& escaped,
              ShortString& text, const ShortString& allowed, std::uint8_t width, bool with_undo,
              bool must_fit)
      : console_(console),
        settings_(settings),
        escaped_(escaped),
        text_(text),
        allowed_(allowed),
        width_(width),
        with_undo_(with_undo),
        must_fit_(must_fit) {}

  int Length() const { return static_cast<int>(text_.size()); }
  std::uint16_t Shape() const;
  void PlaceCursor();
  void PlaceAt(int index);
  bool FirstKey(std::uint8_t key);
  // The key just read cannot be taken as it stands: an answer from a
  // script ends there (AnswerDoesNotFit); at a terminal the user sees it.
  void KeyDoesNotFit() const;
  void WriteField();
  void Draw();
  bool Move(std::uint8_t key);
  void Apply(std::uint8_t key);
  void Type(std::uint8_t c, bool typed_at_end);
  // The edit as it stands before an Esc, and back to that.
  void KeepForEsc();
  void TakeBackEsc();

  Console& console_;
  const EditorSettings& settings_;
  EscapedEdit& escaped_;
  ShortString& text_;
  const ShortString allowed_;
  const int width_;
  const bool with_undo_;
  const bool must_fit_;
  bool first_key_ = false;  // the proposed text stands until the first key
  bool typed_at_end_ = false;
  Console::Position origin_{1, 1, 0};  // where the field begins
  int index_ = 1;
  bool insert_ = true;
  ShortString undo_text_;
  int undo_pos_ = 1;
};

// True when Enter ended the edit, false for Esc; the text is left as edited
// either way.
bool EditField(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
               std::uint8_t width);
bool EditText(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
              std::uint8_t width);

}  // namespace norvel
