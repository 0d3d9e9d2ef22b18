// Key presses as a terminal sends them, for scripted input.
#pragma once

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
