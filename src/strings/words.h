// Blank-separated words: only code 32 separates, and several blanks in a
// row count as one.
#pragma once

#include <cstdint>

#include "strings/short_string.h"

namespace norvel {

std::uint8_t WordCount(const ShortString& s);
// Word n (1-based); empty when n is 0 or s has fewer words.
ShortString ExtractWord(const ShortString& s, std::uint8_t n);
// From the first character of word `first` (0 counts as 1) through `count`
// words, with the blanks between them exactly as they stand in s.
ShortString ExtractWords(const ShortString& s, std::uint8_t first, std::uint8_t count);
// The words of s joined by exactly `gap` blanks; whole words only, so the
// result stops at the last word that still fits into 255 characters.
ShortString NormalizeBlanks(const ShortString& s, std::uint8_t gap);

}  // namespace norvel
