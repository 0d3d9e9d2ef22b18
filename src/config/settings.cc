/*
 * Reads each setting by its word position alone, so the order of the words is the storage format.
 */
#include "config/settings.h"

#include "strings/text_ops.h"
#include "strings/words.h"

namespace norvel {

Settings ParseSettings(const ShortString& text) {
  Settings settings;
  settings.input = ExtractWord(text, 1);
  settings.make_import = ExtractWord(text, 2) == "Y";
  settings.import = ExtractWord(text, 3);
  settings.make_index = ExtractWord(text, 4) == "Y";
  settings.index = ExtractWord(text, 5);
  const ShortString disposition = ExtractWord(text, 6);
  // Lower-case "keep" matches none of the three and so ends as kDelete; a new disposition needs
  // its own test before that fallback.
  settings.disposition = disposition == "KEEP"     ? Disposition::kKeep
                         : disposition == "RENAME" ? Disposition::kRename
                         : disposition == "COPY"   ? Disposition::kCopy
                                                   : Disposition::kDelete;
  settings.doedel_delay = static_cast<std::uint8_t>(DigitValue(ExtractWord(text, 7)));
  return settings;
}

}  // namespace norvel
