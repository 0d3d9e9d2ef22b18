// Text cursor shapes: start scan line in the high byte, end line in the low.
#pragma once

#include <cstdint>

namespace norvel {

inline constexpr std::uint16_t kUnderlineCursor = 0x0607;
inline constexpr std::uint16_t kBlockCursor = 0x0007;
inline constexpr std::uint16_t kNoCursor = 0x1000;

// What a terminal can show of a shape.
enum class CursorLook { kHidden, kUnderline, kBlock };

constexpr CursorLook LookOf(std::uint16_t shape) {
  unsigned start = shape >> 8;
  unsigned end = shape & 0xFF;
  if (start > end || start >= 0x20) return CursorLook::kHidden;
  return start >= 4 ? CursorLook::kUnderline : CursorLook::kBlock;
}

}  // namespace norvel
