// Key presses for tests: as a terminal sends them (bytes, for scripted
// input), and as the editors take them (codes, for feeding Act).
#pragma once

#include <cstdint>

#include "platform/terminal/key_decoder.h"

namespace norvel::testing::keys {
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kIns = "\x1b[2~";
inline constexpr const char* kDel = "\x1b[3~";
inline constexpr const char* kPgUp = "\x1b[5~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kF9 = "\x1b[20~";
inline constexpr const char* kF10 = "\x1b[21~";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kCtrlG = "\x07";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
}  // namespace norvel::testing::keys

// The same keys as key codes, each a text of one code.
namespace norvel::testing::codes {
template <std::uint8_t kCode>
inline constexpr char kOne[] = {static_cast<char>(kCode), '\0'};
inline constexpr const char* kLeft = kOne<key::kLeft>;
inline constexpr const char* kRight = kOne<key::kRight>;
inline constexpr const char* kUp = kOne<key::kUp>;
inline constexpr const char* kDown = kOne<key::Extended(scan::kDown)>;
inline constexpr const char* kHome = kOne<key::kHome>;
inline constexpr const char* kEnd = kOne<key::kEnd>;
inline constexpr const char* kIns = kOne<key::kIns>;
inline constexpr const char* kDel = kOne<key::kDel>;
inline constexpr const char* kPgUp = kOne<key::Extended(scan::kPgUp)>;
inline constexpr const char* kPgDn = kOne<key::Extended(scan::kPgDn)>;
inline constexpr const char* kF1 = kOne<key::Extended(scan::kF1)>;
inline constexpr const char* kBackspace = kOne<key::kBackspace>;
inline constexpr const char* kCtrlG = kOne<key::kCtrlG>;
inline constexpr const char* kEnter = kOne<key::kEnter>;
inline constexpr const char* kEsc = kOne<key::kEsc>;
}  // namespace norvel::testing::codes
