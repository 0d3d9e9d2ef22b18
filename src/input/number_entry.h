// A field whose text must be a number within a range.
#pragma once

#include <cstdint>

#include "input/field_editor.h"
#include "input/keys.h"
#include "platform/terminal/console.h"
#include "strings/short_string.h"

namespace norvel {

// The integer parse the numeric entry relies on: leading blanks, an
// optional sign, decimal digits or "$" and hexadecimal digits, and nothing
// after. error_position is 0 on success, else the 1-based position of the
// first character that does not fit (one past the end when the text ends
// too early); the value is then 0.
struct IntegerParse {
  std::int32_t value;
  int error_position;
};
IntegerParse ParseInteger(const ShortString& text);

// A field whose text must be a number of input.number_class (0:
// -128..127, 1: 0..255, 2: -32768..32767, 3: 0..65535, 4: any 32-bit
// value, 5 and above: any real), fed a key at a time. Start takes the
// cursor as the field's place; an entry that is no such number opens the
// field there again with the caller's proposal. Accepted, the text holds
// the entry and input.number_value (or real_value) its value; escaped, the
// text is unchanged.
class NumberEntry {
 public:
  NumberEntry(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
              std::uint8_t width)
      : console_(console),
        input_(input),
        text_(text),
        field_(FieldEditor::ForField(console, input, working_, allowed, width)) {}
  NumberEntry(const NumberEntry&) = delete;
  NumberEntry& operator=(const NumberEntry&) = delete;

  void Start();
  EditStep Act(std::uint8_t key);
  EditStep Run();  // Start, then the console's keys until a number or Esc

 private:
  void Attempt();
  bool IsANumberOfItsClass();

  Console& console_;
  InputState& input_;
  ShortString& text_;
  ShortString working_;  // every attempt starts from the caller's proposal
  FieldEditor field_;
  Console::Position place_{1, 1, 0};
};

// A NumberEntry run to its end: false on Esc.
bool EditNumber(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
                std::uint8_t width);
// A value 0..255, shown in the field first when show_current.
bool EditByte(Console& console, InputState& input, std::uint8_t& value, bool show_current);

}  // namespace norvel
