/*
 * Matches single key codes against a set until one fits. ChooseKey feeds raw keys to Act, which
 * passes each code to Takes, and the one that fits stays in chosen_.
 */
#include "input/choice.h"

#include "platform/terminal/key_decoder.h"
#include "strings/text_ops.h"

namespace norvel {

Choice::Choice(const ShortString& allowed, bool exact_case) : exact_case_(exact_case) {
  set_ = allowed;
  if (!exact_case) {
    set_ = UpperStr(allowed);
    set_.Append(LowerStr(allowed));
  }
}

EditStep Choice::Act(std::uint8_t key) {
  // Code 203 is tried as 0, then as 75, so a set holding "K" accepts it; an empty set already
  // takes the 0.
  if (key::IsExtended(key)) {
    if (Takes(0)) return EditStep::kAccepted;
    key = static_cast<std::uint8_t>(key - 128);
  }
  return Takes(key) ? EditStep::kAccepted : EditStep::kEditing;
}

bool Choice::Takes(std::uint8_t code) {
  if (!set_.empty() && ScanChars(ShortString::Char(code), set_, 'N', 1) != 0) return false;
  chosen_ =
      !exact_case_ && code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - 32) : code;
  return true;
}

std::uint8_t ChooseKey(Console& console, const ShortString& allowed, bool exact_case) {
  Choice choice(allowed, exact_case);
  while (choice.Act(console.ReadRawKey()) != EditStep::kAccepted) {
  }
  console.SkipLineEndOfAnswer();
  return choice.chosen();
}

}  // namespace norvel
