/*
 * Pins the edge behaviour of byte-string helpers whose positions count from 1, whose position and
 * length arguments are one byte, and whose text results stop at 255 characters. Most tests walk a
 * table of literal cases and compare the result's str(), so NUL and high bytes count like other
 * characters. The searches are also run on random strings against std::string's find and rfind,
 * with positions translated between counting from 0 and from 1. A search result of 0 means nothing
 * was found. The tests share only the small helpers and the constant at the top, so they can run
 * in any order.
 */
#include "strings/text_ops.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/draws.h"

namespace norvel {
namespace {

std::string Rep(std::size_t n, char c) { return std::string(n, c); }
// Larger values wrap too: U(256) would be 0, so table entries have to stay within -1 to 255 to
// mean what they say.
std::uint8_t U(int v) { return static_cast<std::uint8_t>(v); }  // a caller's -1 is 255

// The length is given because the literal holds a NUL, at which a plain conversion from char*
// would stop after "A".
const std::string kBinary("A\0Z\x80\xc9\xff", 6);

// Index 0 reads as 1, and a count past the end takes what is left. With index 251 and count 255
// the last position would be 505, which no longer fits in a byte, yet the result has to be the
// last five characters.
TEST(SubStr, Edges) {
  const std::string s255 = Rep(250, 'a') + "vwxyz";
  struct Case {
    std::string s;
    int index, count;
    std::string result;
  } cases[] = {
      {"abcdef", 0, 2, "ab"},    {"abcdef", 1, 2, "ab"}, {"abcdef", 5, 5, "ef"},
      {"abcdef", 6, 1, "f"},     {"abcdef", 7, 1, ""},   {"abcdef", 3, 255, "cdef"},
      {"abcdef", 3, 0, ""},      {"", 1, 1, ""},         {"", 0, 5, ""},
      {s255, 251, 255, "vwxyz"}, {s255, 255, 255, "z"},  {"abcdef", 2, -1, "bcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubStr(c.s, U(c.index), U(c.count)).str(), c.result) << c.index << "," << c.count;
  }
}

// Index 0 counts as 1 here as well: cutting 2 from "abcdef" leaves "cdef". An index past the end
// or a count of 0 leaves the text whole.
TEST(CutStr, Edges) {
  struct Case {
    int index, count;
    std::string result;
  } cases[] = {
      {3, 2, "abef"},   {0, 2, "cdef"}, {5, 5, "abcd"},
      {7, 1, "abcdef"}, {1, 255, ""},   {3, 0, "abcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutStr("abcdef", U(c.index), U(c.count)).str(), c.result) << c.index;
  }
}

// An index beyond the end plus one is reached with the fill character, even when there is nothing
// to insert. The result is then cut at 255: at index 254, 250 characters and three fills leave
// room for just "AB" of the ten inserted.
TEST(InsertStr, PlacesFillsAndCuts) {
  const std::string y250 = Rep(250, 'y');
  struct Case {
    std::string ins, s;
    int index;
    std::string result;
  } cases[] = {
      {"XY", "abcdef", 0, "XYabcdef"},
      {"XY", "abcdef", 1, "XYabcdef"},
      {"XY", "abcdef", 2, "aXYbcdef"},
      {"XY", "abcdef", 7, "abcdefXY"},
      {"XY", "abcdef", 8, "abcdef.XY"},
      {"XY", "abcdef", 10, "abcdef...XY"},
      {"", "abcdef", 3, "abcdef"},
      {"", "abcdef", 7, "abcdef"},
      {"", "abcdef", 10, "abcdef..."},
      {"XY", "", 3, "..XY"},
      {"ABCDEFGHIJ", y250, 1, "ABCDEFGHIJ" + Rep(245, 'y')},
      {"ABCDEFGHIJ", y250, 248, Rep(247, 'y') + "ABCDEFGH"},
      {"ABCDEFGHIJ", y250, 254, y250 + "...AB"},
      {"ABCDEFGHIJ", y250, 255, y250 + "....A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertStr(c.ins, c.s, U(c.index), '.').str(), c.result) << c.ins << "@" << c.index;
  }
}

// "ab" stands at 1, 4 and 7. PosFrom takes the first match that begins at or after start, with 0
// read as 1; an empty pattern is never found.
TEST(PosFromAndLastPos, SearchWithinBounds) {
  const std::string s = "abcabcab";
  struct Case {
    int start, pos;
  } from_cases[] = {{0, 1}, {1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 7}, {6, 7}, {7, 7}, {8, 0}, {9, 0}};
  for (const auto& c : from_cases) EXPECT_EQ(PosFrom("ab", s, U(c.start)), c.pos) << c.start;
  EXPECT_EQ(PosFrom("cab", s, 4), 6);
  EXPECT_EQ(PosFrom("abcabcabc", s, 1), 0);
  EXPECT_EQ(PosFrom("", s, 1), 0);
  EXPECT_EQ(PosFrom("a", "", 1), 0);
  EXPECT_EQ(PosFrom(",\"", std::string("\xff,\",\"x", 6), 1), 2);

  // The limit bounds where a match ends, not where it begins: "ab" at 4 ends at 5, so limit 5
  // gives 4 but limit 4 falls back to 1. A limit of 0 or beyond the text means the whole text.
  struct Case2 {
    int limit, pos;
  } last_cases[] = {{0, 7}, {8, 7}, {9, 7}, {255, 7}, {5, 4}, {6, 4},
                    {7, 4}, {2, 1}, {3, 1}, {4, 1},   {1, 0}};
  for (const auto& c : last_cases) EXPECT_EQ(LastPos("ab", s, U(c.limit)), c.pos) << c.limit;
  EXPECT_EQ(LastPos("c", s, 5), 3);
  EXPECT_EQ(LastPos(s, s, 0), 1);
  EXPECT_EQ(LastPos("", s, 0), 0);
  EXPECT_EQ(LastPos("ab", "", 0), 0);
}

// The block scans against the plain definition on long random strings.
TEST(PosFromAndLastPos, AgreeWithAPlainSearchOnLongText) {
  testing::Draws next(77);
  for (int round = 0; round < 5000; ++round) {
    std::string s(next(256), 'a');
    // Few different characters make matches and near misses frequent; the NUL in the text must not
    // end a search.
    for (char& c : s) c = "ab,\"\0x"[next(6)];
    // At least one character, because std::string finds an empty pattern where PosFrom and LastPos
    // answer 0.
    std::string pattern(1 + next(3), 'a');
    for (char& c : pattern) c = "ab,\""[next(4)];
    int start = static_cast<int>(next(256));  // positions are one byte
    int limit = static_cast<int>(next(256));
    std::size_t from = start == 0 ? 0 : static_cast<std::size_t>(start - 1);
    std::size_t first = from < s.size() ? s.find(pattern, from) : std::string::npos;
    int expected_first = first == std::string::npos ? 0 : static_cast<int>(first) + 1;
    EXPECT_EQ(PosFrom(pattern, s, U(start)), expected_first) << s << " / " << pattern;
    std::size_t end = (limit >= 1 && static_cast<std::size_t>(limit) <= s.size())
                          ? static_cast<std::size_t>(limit)
                          : s.size();
    // rfind bounds the start of a match, so the pattern's length is taken off the end: limit 5 and
    // two characters allow index 3, which is position 4. The test before it keeps the unsigned
    // subtraction from wrapping.
    std::size_t last =
        end >= pattern.size() ? s.rfind(pattern, end - pattern.size()) : std::string::npos;
    int expected_last = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
    EXPECT_EQ(LastPos(pattern, s, U(limit)), expected_last) << s << " / " << pattern;
  }
}

// Text wider than the width is cut on the side that would have been padded: "abc" at width 1 gives
// "a" from PadRight and "c" from PadLeft.
TEST(Padding, ExactWidth) {
  struct Case {
    std::string s;
    int width;
    std::string right, left;
  } cases[] = {
      {"abc", 5, "abc**", "**abc"}, {"abc", 1, "a", "c"},
      {"abc", 0, "", ""},           {"", 3, "***", "***"},
      {"abc", 3, "abc", "abc"},     {kBinary, 8, kBinary + "**", "**" + kBinary},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadRight(c.s, U(c.width), '*').str(), c.right);
    EXPECT_EQ(PadLeft(c.s, U(c.width), '*').str(), c.left);
  }
}

TEST(CaseConversion, OnlyAsciiLetters) {
  // The signs [ { @ and ` are the direct neighbours of the letter ranges, so a bound that is off
  // by one shows here.
  EXPECT_EQ(LowerStr("AbZ[az{@`").str(), "abz[az{@`");
  EXPECT_EQ(UpperStr("aBz[AZ{@`").str(), "ABZ[AZ{@`");
  EXPECT_EQ(LowerStr(kBinary).str(), std::string("a\0z\x80\xc9\xff", 6));
  EXPECT_EQ(UpperStr(std::string("\xe9\xe0q", 3)).str(), "\xe9\xe0Q");
  // Every byte value, in runs long enough for the block path.
  std::string all, lowered;
  for (int c = 0; c < 256; ++c) {
    all.push_back(static_cast<char>(c));
    lowered.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  // A piece holds at most 255 characters, one short of all byte values: the first covers 0 to 254,
  // the second 200 to 255.
  for (std::size_t at = 0; at < 256; at += 200) {
    EXPECT_EQ(LowerStr(all.substr(at, 255)).str(), lowered.substr(at, 255));
  }
}

// A copy that would not fit is left out rather than cut: "ab" 200 times stops at 127 copies, 254
// characters, although one more would fit.
TEST(Replicate, WholeCopiesOnly) {
  struct Case {
    std::string s;
    int n;
    std::size_t length;
  } cases[] = {{"ab", 200, 254}, {"abc", 100, 255}, {"x", 255, 255},
               {"ab", 0, 0},     {"", 9, 0},        {"\t", 2, 2}};
  for (const auto& c : cases) EXPECT_EQ(Replicate(c.s, U(c.n)).size(), c.length) << c.s;
  EXPECT_EQ(Replicate("ab", 3).str(), "ababab");
}

// A character is replaced once: with "ab" to "ba", the b made from an a is not turned back into a.
TEST(TranslateChars, PairsByPositionWithoutChaining) {
  struct Case {
    std::string s, from, to, result;
  } cases[] = {
      {"a,b,,c", ",", " ", "a b  c"},
      {"abcabc", "ab", "ba", "bacbac"},
      {"aaa", "aa", "xy", "xxx"},
      {"abc", "", "", "abc"},
      {"abcd", "abc", "X", "Xbcd"},   // From longer than To: the rest stays
      {"abab", "aba", "xy", "xyxy"},  // a repeated character: the first pair decides
      {std::string("a\0b", 3), std::string("\0", 1), "-", "a-b"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateChars(c.s, c.from, c.to).str(), c.result) << c.s;
}

TEST(ScanChars, BothModes) {
  const std::string s = "  ab c";
  // The arrays are indexed by start. In "  ab c" the blanks are at 1, 2 and 5, so from 5 the next
  // non-blank is 6 and from 3 the next blank is 5; past the last match the answer is 0.
  const int non_member[] = {3, 3, 3, 3, 4, 6, 6, 0};  // Start 0..7
  const int member[] = {1, 1, 2, 5, 5, 5, 0};         // Start 0..6
  for (int start = 0; start <= 7; ++start) {
    EXPECT_EQ(ScanChars(s, " ", 'N', U(start)), non_member[start]) << start;
  }
  for (int start = 0; start <= 6; ++start) {
    EXPECT_EQ(ScanChars(s, " ", 'M', U(start)), member[start]) << start;
    EXPECT_EQ(ScanChars(s, " ", 'm', U(start)), member[start]) << start;
  }
  // An empty set gives 0 in both modes, even in 'N', where no character of the text belongs to it.
  EXPECT_EQ(ScanChars(s, "", 'N', 1), 0);
  EXPECT_EQ(ScanChars(s, "", 'M', 1), 0);
  EXPECT_EQ(ScanChars("", " ", 'N', 1), 0);
}

// 'L' trims the front, 'T' the back, 'B' and 'Q' both; the tested small letters act like their
// capitals. Text made up of the trimmed character alone becomes empty in the three modes tried.
TEST(TrimChar, ModesAndAllTrimmed) {
  struct Case {
    std::string s;
    char mode;
    std::string result;
  } cases[] = {
      {"xxabxx", 'B', "ab"},   {"xxabxx", 'Q', "ab"},   {"xxabxx", 'L', "abxx"},
      {"xxabxx", 'l', "abxx"}, {"xxabxx", 'T', "xxab"}, {"xxabxx", 't', "xxab"},
      {"xxx", 'B', ""},        {"xxx", 'L', ""},        {"xxx", 'T', ""},
      {"", 'B', ""},           {"ab", 'B', "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimChar(c.s, U(c.mode), 'x').str(), c.result) << c.mode;
  EXPECT_EQ(TrimChar("\"<TEXTUTIL>\"", 'B', '"').str(), "<TEXTUTIL>");
}

TEST(Numbers, LongToStrDigitValuePlural) {
  EXPECT_EQ(LongToStr(0).str(), "0");
  EXPECT_EQ(LongToStr(255).str(), "255");
  EXPECT_EQ(LongToStr(-7).str(), "-7");
  // This value has no positive counterpart in 32 bits, so negating it before taking the digits
  // would overflow.
  EXPECT_EQ(LongToStr(INT32_MIN).str(), "-2147483648");

  // Characters are not checked: each adds its distance from '0', so "1A" is 10 + 17 = 27 and " 5"
  // is -160 + 5 = -155. The sum wraps to signed 16 bits, which makes 65535 into -1 and 99999999
  // into -7937.
  struct Case {
    std::string s;
    int value;
  } digit_cases[] = {{"255", 255}, {"", 0},      {"65535", -1}, {"65536", 0},
                     {"1A", 27},   {" 5", -155}, {"300", 300},  {"99999999", -7937}};
  for (const auto& c : digit_cases) EXPECT_EQ(DigitValue(c.s), c.value) << c.s;

  EXPECT_EQ(Plural(1, "file").str(), "file");
  EXPECT_EQ(Plural(0, "file").str(), "files");
  EXPECT_EQ(Plural(2, "file").str(), "files");
  EXPECT_EQ(Plural(-1, "file").str(), "files");
  // A word that already fills 255 characters has no room for the "s" and keeps its length.
  EXPECT_EQ(Plural(2, Rep(255, 'w')).size(), 255u);
}

}  // namespace
}  // namespace norvel
