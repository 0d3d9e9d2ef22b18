/*
 * Runs a text field until its content parses as a number of the class set in the shared input
 * state. Keys go to a field editor that works on a private copy of the text. On Enter the copy is
 * parsed and checked against the class; it then either replaces the caller's text or is dropped
 * for a new attempt in the same place. The value travels back through the input state, so the
 * class must be set before the entry runs.
 */
#include "input/number_entry.h"

#include <cstdlib>
#include <string>

#include "strings/text_ops.h"

namespace norvel {
namespace {

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool InRange(std::uint8_t number_class, std::int32_t v) {
  switch (number_class) {
    case 0: return v >= -128 && v <= 127;
    case 1: return v >= 0 && v <= 255;
    case 2: return v >= -32768 && v <= 32767;
    case 3: return v >= 0 && v <= 65535;
    default: return true;
  }
}

// Leading blanks skipped, the whole rest one real number.
bool ParseReal(const ShortString& text, double* value) {
  std::string s = text.str();
  std::size_t start = s.find_first_not_of(' ');
  // strtod stops at a NUL, so a text with one inside is refused first; its front part would
  // otherwise pass as the whole number.
  if (start == std::string::npos || s.find('\0') != std::string::npos) return false;
  char* end = nullptr;
  *value = std::strtod(s.c_str() + start, &end);
  return end != s.c_str() + start && *end == '\0';
}

}  // namespace

IntegerParse ParseInteger(const ShortString& text) {
  const int n = static_cast<int>(text.size());
  int i = 1;
  while (i <= n && text.at_position(static_cast<std::size_t>(i)) == ' ') ++i;
  bool negative = false;
  if (i <= n && (text.at_position(static_cast<std::size_t>(i)) == '+' ||
                 text.at_position(static_cast<std::size_t>(i)) == '-')) {
    negative = text.at_position(static_cast<std::size_t>(i)) == '-';
    ++i;
  }
  bool hex = i <= n && text.at_position(static_cast<std::size_t>(i)) == '$';
  if (hex) ++i;
  if (i > n) return {0, i};  // nothing where the digits should be
  std::uint32_t magnitude = 0;
  for (; i <= n; ++i) {
    std::uint8_t c = text.at_position(static_cast<std::size_t>(i));
    if (hex) {
      int d = HexDigit(c);
      // After $12345678 the top four bits hold 1, so a ninth digit is refused; $012345678 passes,
      // since its leading zero fills no bits.
      if (d < 0 || (magnitude >> 28) != 0) return {0, i};  // a set bit would be shifted out
      magnitude = (magnitude << 4) | static_cast<std::uint32_t>(d);
    } else {
      if (c < '0' || c > '9') return {0, i};
      // Widened to 64 bits so that the product cannot wrap before the test: 214748364 followed by
      // 8 gives 2147483648, one too many.
      std::uint64_t next = std::uint64_t{magnitude} * 10 + (c - '0');
      if (next > 2147483647u) return {0, i};
      magnitude = static_cast<std::uint32_t>(next);
    }
  }
  // A hexadecimal pattern with its top bit set is a negative number.
  std::uint32_t bits = negative ? 0u - magnitude : magnitude;
  // Both "-1" and "$FFFFFFFF" arrive here with all 32 bits set and give -1.
  return {static_cast<std::int32_t>(bits), 0};
}

void NumberEntry::Start() {
  place_ = console_.Here();
  Attempt();
}

void NumberEntry::Attempt() {
  // The last edit left the cursor inside the field, and the editor takes the cursor's place as its
  // origin, so the cursor goes back first.
  console_.MoveCursor(place_);
  working_ = text_;
  field_.Start();
}

EditStep NumberEntry::Act(std::uint8_t key) {
  const EditStep step = field_.Act(key);
  if (step != EditStep::kAccepted) return step;
  if (IsANumberOfItsClass()) {
    text_ = working_;
    return EditStep::kAccepted;
  }
  if (input_.answers_must_fit) throw AnswerDoesNotFit{};
  Attempt();
  return EditStep::kEditing;
}

EditStep NumberEntry::Run() {
  Start();
  for (;;) {
    const EditStep step = Act(field_.ReadKey());
    if (step != EditStep::kEditing) return step;
  }
}

bool NumberEntry::IsANumberOfItsClass() {
  if (input_.number_class >= 5) return ParseReal(working_, &input_.real_value);
  IntegerParse parse = ParseInteger(working_);
  // Stored before the range check, so a refused entry changes it too; it counts only once the
  // entry is accepted.
  input_.number_value = parse.value;
  return parse.error_position == 0 && InRange(input_.number_class, parse.value);
}

bool EditNumber(Console& console, InputState& input, ShortString& text, const ShortString& allowed,
                std::uint8_t width) {
  return NumberEntry(console, input, text, allowed, width).Run() == EditStep::kAccepted;
}

bool EditByte(Console& console, InputState& input, std::uint8_t& value, bool show_current) {
  input.number_class = 1;
  ShortString text = show_current ? LongToStr(value) : ShortString();
  if (!EditNumber(console, input, text, "$1234567890ABCDEFabcdef", 4)) return false;
  // The cast loses nothing, as class 1 admits only 0..255.
  value = static_cast<std::uint8_t>(input.number_value);
  return true;
}

}  // namespace norvel
