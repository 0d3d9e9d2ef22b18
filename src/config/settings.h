// The settings by name: the stored seven words read once, each word turned
// into what the run needs of it.
#pragma once

#include <cstdint>

#include "strings/short_string.h"

namespace norvel {

// What becomes of the input after the run. Word 6 is compared whole and
// case-sensitively; every word but "KEEP", "RENAME" and "COPY" deletes.
enum class Disposition : std::uint8_t { kKeep, kDelete, kRename, kCopy };

struct Settings {
  ShortString input;         // word 1
  bool make_import = false;  // word 2 is exactly "Y"
  ShortString import;        // word 3
  bool make_index = false;   // word 4 is exactly "Y"
  ShortString index;         // word 5
  // Word 6, as Disposition reads it.
  Disposition disposition = Disposition::kDelete;
  // Word 7 as digits, unchecked, its low 8 bits ("300" gives 44).
  std::uint8_t doedel_delay = 0;
};

// The settings a text holds; a missing word reads as empty (no file made,
// the input deleted, no delay).
Settings ParseSettings(const ShortString& text);

}  // namespace norvel
