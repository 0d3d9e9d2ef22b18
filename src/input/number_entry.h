// A field whose text must be a number within a range.
#pragma once

#include <cstdint>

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

// Runs the field until its text is a number of input.number_class (0:
// -128..127, 1: 0..255, 2: -32768..32767, 3: 0..65535, 4: any 32-bit
// value, 5 and above: any real). False on Esc, the text unchanged.
bool EditNumber(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
                std::uint8_t width);
// A value 0..255, shown in the field first when show_current.
bool EditByte(Console& console, InputState& input, std::uint8_t& value, bool show_current);

}  // namespace norvel
