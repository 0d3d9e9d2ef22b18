// What a terminal declares of itself in the terminfo database, read from
// its compiled entry (the format of term(5)) without a library, for the two
// things the program asks: whether the terminal takes the cursor-shape
// sequence (DECSCUSR, the extended capability Ss), and whether it lets its
// automatic wrap at the right margin be switched off and on (am, rmam, smam).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvel {

// Whether the compiled entry `entry` declares the extended string
// capability `name`; nothing when the bytes are no entry.
std::optional<bool> EntryHasExtendedString(std::string_view entry, std::string_view name);

// The few standard capabilities the program reads.
struct StandardCapabilities {
  bool auto_right_margin = false;            // am
  std::optional<std::string> enter_am_mode;  // smam
  std::optional<std::string> exit_am_mode;   // rmam
};
// The entry's standard part; nothing when the bytes are no entry.
std::optional<StandardCapabilities> EntryStandardPart(std::string_view entry);

// The folders searched for entries, in order: TERMINFO, ~/.terminfo, each
// of TERMINFO_DIRS (an empty one stands for the system's), then the
// system's own. Any argument may be null.
std::vector<std::string> TerminfoFolders(const char* terminfo, const char* home, const char* dirs);

// The compiled entry of `term` from the first folder that has one.
std::optional<std::string> FindTerminfoEntry(std::string_view term,
                                             const std::vector<std::string>& folders);

// Terminals known to take the cursor-shape sequence, for a system whose
// database does not know `term`.
bool KnownCursorShapeFamily(std::string_view term);

// Whether a terminal of type `term` wraps at the right margin and declares
// the DECAWM sequences that switch that off and on again; false where the
// database has no entry for it.
bool TakesAutowrapModes(std::string_view term, const std::vector<std::string>& folders);

// Whether the cursor-shape sequence goes to a terminal of type `term`: as
// its entry says where the database has one, else as its family.
bool TakesCursorShapes(std::string_view term, const std::vector<std::string>& folders);

}  // namespace norvel
