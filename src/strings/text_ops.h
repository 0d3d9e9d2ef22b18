// Padding, case, search and edit operations on short strings.
//
// Positions, counts and widths are unsigned 8-bit and counted from 1; a
// caller's -1 arrives as 255. A position result of 0 means "not found".
// No result passes 255 characters.
#pragma once

#include <cstdint>

#include "strings/short_string.h"

namespace norvel {

ShortString SubStr(const ShortString& s, std::uint8_t index, std::uint8_t count);
ShortString CutStr(const ShortString& s, std::uint8_t index, std::uint8_t count);
// Ins placed at position index of s; past the end the gap is filled with
// `fill`. Whatever would stand beyond position 255 is dropped.
ShortString InsertStr(const ShortString& ins, const ShortString& s, std::uint8_t index,
                      std::uint8_t fill);
std::uint8_t PosFrom(const ShortString& pattern, const ShortString& s, std::uint8_t start);
// Start of the last occurrence that ends at or before `limit`
// (0 or beyond the end: the whole of s).
std::uint8_t LastPos(const ShortString& pattern, const ShortString& s, std::uint8_t limit);
ShortString PadRight(const ShortString& s, std::uint8_t width, std::uint8_t fill);
ShortString PadLeft(const ShortString& s, std::uint8_t width, std::uint8_t fill);
ShortString LowerStr(const ShortString& s);
ShortString UpperStr(const ShortString& s);
// As many whole copies as fit into 255 characters, at most n.
ShortString Replicate(const ShortString& s, std::uint8_t n);
// Each character of `from` becomes the one at the same position of `to`;
// the first occurrence in `from` decides, replacements never chain, and
// characters of `from` beyond the end of `to` stay as they are.
ShortString TranslateChars(const ShortString& s, const ShortString& from, const ShortString& to);
// Mode 'M'/'m': first character in `set`; any other mode: first not in it.
std::uint8_t ScanChars(const ShortString& s, const ShortString& set, std::uint8_t mode,
                       std::uint8_t start);
// Mode 'L'/'l' leading, 'T'/'t' trailing, any other mode both ends.
ShortString TrimChar(const ShortString& s, std::uint8_t mode, std::uint8_t c);
ShortString LongToStr(std::int32_t value);
// value * 10 + (code - 48) for every character, wrapping in 16 bits.
std::int16_t DigitValue(const ShortString& s);
ShortString Plural(std::int16_t n, const ShortString& word);

}  // namespace norvel
