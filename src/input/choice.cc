#include "input/choice.h"

#include "strings/text_ops.h"

namespace norvel {

std::uint8_t ChooseKey(Console& console, const ShortString& allowed, bool exact_case) {
  ShortString set = allowed;
  if (!exact_case) {
    set = UpperStr(allowed);
    set.Append(LowerStr(allowed));
  }
  for (;;) {
    std::uint8_t b = console.ReadRawKey();
    if (!set.empty() && ScanChars(ShortString::Char(b), set, 'N', 1) != 0) continue;
    if (!exact_case && b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 32);
    console.SkipLineEndOfAnswer();
    return b;
  }
}

}  // namespace norvel
