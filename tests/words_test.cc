/*
 * Checks counting, picking and joining words in strings of up to 255 bytes, where only the space
 * separates words and tabs, NULs and high bytes belong to them. Tables pin down the edge cases:
 * blank text, word numbers out of range and results that just reach or would pass 255 bytes. The
 * last test splits random text with a simple loop and expects WordCount and ExtractWord to agree
 * with it.
 */
#include "strings/words.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace norvel {
namespace {

std::string Rep(std::size_t n, char c) { return std::string(n, c); }

TEST(WordCount, CountsRunsBetweenBlanksOnly) {
  struct Case {
    std::string s;
    int count;
  } cases[] = {
      {"", 0},
      {"     ", 0},
      {"ab\tcd ef", 2},  // tab is a word character
      {"  ab   cd  ", 2},
      {Rep(255, 'x'), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(WordCount(c.s), c.count) << c.s;

  std::string letter_first, blank_first;
  // Even positions 0 to 254 number 128 and odd ones 127, so the string that starts with a letter
  // holds one word more.
  for (int i = 0; i < 255; ++i) {
    letter_first += (i % 2 == 0) ? 'a' : ' ';
    blank_first += (i % 2 == 0) ? ' ' : 'a';
  }
  EXPECT_EQ(WordCount(letter_first), 128);
  EXPECT_EQ(WordCount(blank_first), 127);
}

// Words are numbered from 1; 0 or a number past the last gives an empty string.
TEST(ExtractWord, PicksWordByNumber) {
  struct Case {
    std::string s;
    int n;
    std::string word;
  } cases[] = {
      {"  ab   cd  ", 2, "cd"},
      {"  ab   cd  ", 3, ""},
      {"  ab   cd  ", 0, ""},
      {"ab\tcd ef", 1, "ab\tcd"},
      {"", 1, ""},
      {"   ", 1, ""},
      {Rep(255, 'x'), 1, Rep(255, 'x')},
      {std::string("a\0b \xe9t\xff", 7), 1, std::string("a\0b", 3)},
      {std::string("a\0b \xe9t\xff", 7), 2, "\xe9t\xff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractWord(c.s, static_cast<std::uint8_t>(c.n)).str(), c.word) << c.s << " #" << c.n;
  }
}

// Unlike in ExtractWord, a first word of 0 acts as 1 here, and a count past the end stops at the
// last word.
TEST(ExtractWords, KeepsInnerBlanksAsTheyStand) {
  const std::string s = "  a  bb   ccc d  ";
  struct Case {
    int first, count;
    std::string result;
  } cases[] = {
      {1, 2, "a  bb"},        {2, 2, "bb   ccc"}, {2, 3, "bb   ccc d"}, {0, 1, "a"},
      {2, 255, "bb   ccc d"}, {4, 1, "d"},        {5, 1, ""},           {1, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ExtractWords(s, static_cast<std::uint8_t>(c.first), static_cast<std::uint8_t>(c.count))
            .str(),
        c.result)
        << c.first << "," << c.count;
  }
  EXPECT_EQ(ExtractWords("", 1, 3).str(), "");
  EXPECT_EQ(ExtractWords("    ", 1, 3).str(), "");
}

TEST(NormalizeBlanks, JoinsWholeWordsWithinTheLimit) {
  // 250 + 1 + 4 is exactly 255. Gap 4 leaves room for a single y, so the word is dropped whole,
  // and its gap with it.
  const std::string x250y4 = Rep(250, 'x') + " " + Rep(4, 'y');
  // Also 255 with gap 1; with gap 2 the first two words take 254 and z no longer fits.
  const std::string xyz = Rep(200, 'x') + " " + Rep(52, 'y') + " z";
  struct Case {
    std::string s;
    int gap;
    std::string result;
  } cases[] = {
      {"  ab   cd  ", 1, "ab cd"},
      {"  ab   cd  ", 0, "abcd"},
      {"  ab   cd  ", 3, "ab   cd"},
      {"", 1, ""},
      {"    ", 2, ""},
      {x250y4, 1, x250y4},
      {x250y4, 4, Rep(250, 'x')},
      {x250y4, 5, Rep(250, 'x')},
      {xyz, 1, xyz},
      {xyz, 2, Rep(200, 'x') + "  " + Rep(52, 'y')},
      {Rep(255, 'x'), 7, Rep(255, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeBlanks(c.s, static_cast<std::uint8_t>(c.gap)).str(), c.result)
        << c.s.size() << " gap " << c.gap;
  }
}

// The block scans against the plain definition, on random mixes of blanks
// and other bytes (NUL and high bytes included), at every length.
TEST(ExtractWord, AgreesWithAPlainScanOnRandomText) {
  // A fixed seed repeats the same texts on every run, so a failure can be reproduced.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const char alphabet[] = {' ', ' ', ' ', 'a', 'b', '\0', '\t', '\xff'};
  for (int round = 0; round < 3000; ++round) {
    std::string s(next() % 256, ' ');
    for (char& c : s) c = alphabet[next() % sizeof alphabet];
    std::vector<std::string> words;
    std::string current;
    for (char c : s) {
      if (c == ' ') {
        if (!current.empty()) words.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    // A word that runs to the end has no blank after it to store it.
    if (!current.empty()) words.push_back(current);
    ShortString text(s);
    ASSERT_EQ(WordCount(text), words.size());
    // 255 characters hold at most 128 words, so n stays within 129 and fits the cast.
    for (std::size_t n = 0; n <= words.size() + 1; ++n) {
      std::string expected = (n >= 1 && n <= words.size()) ? words[n - 1] : "";
      ASSERT_EQ(ExtractWord(text, static_cast<std::uint8_t>(n)).str(), expected) << s << " #" << n;
    }
  }
}

}  // namespace
}  // namespace norvel
