#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "support/decode_keys.h"

namespace norvel {
namespace {

using testing::DecodeKeys;

// An extended key: one code, 128 plus its scan code.
std::string Ext(std::uint8_t scan_code) {
  return std::string(1, static_cast<char>(key::Extended(scan_code)));
}

TEST(KeyDecoder, SequencesBecomePcKeys) {
  struct Case {
    std::string bytes, keys;
  } cases[] = {
      {"\x1b[A", Ext(72)},    {"\x1bOA", Ext(72)},   {"\x1b[B", Ext(80)},   {"\x1b[C", Ext(77)},
      {"\x1b[D", Ext(75)},    {"\x1bOD", Ext(75)},   {"\x1b[H", Ext(71)},   {"\x1bOH", Ext(71)},
      {"\x1b[1~", Ext(71)},   {"\x1b[7~", Ext(71)},  {"\x1b[F", Ext(79)},   {"\x1bOF", Ext(79)},
      {"\x1b[4~", Ext(79)},   {"\x1b[8~", Ext(79)},  {"\x1b[2~", Ext(82)},  {"\x1b[3~", Ext(83)},
      {"\x1b[5~", Ext(73)},   {"\x1b[6~", Ext(81)},  {"\x1bOP", Ext(59)},   {"\x1bOS", Ext(62)},
      {"\x1b[15~", Ext(63)},  {"\x1b[17~", Ext(64)}, {"\x1b[21~", Ext(68)}, {"\x1b[[A", Ext(59)},
      {"\x1b[1;5C", Ext(77)},  // a modified arrow counts as the arrow
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.bytes.substr(1);
}

TEST(KeyDecoder, PlainBytesEnterBackspaceAndEsc) {
  struct Case {
    std::string bytes, keys;
  } cases[] = {
      {"ab", "ab"},
      {"a\nb", "a\rb"},    // LF is Enter
      {"a\r\nb", "a\rb"},  // CR LF is one Enter
      {"\r\r", "\r\r"},
      {"\x7f", "\b"},      // Backspace as terminals send it
      {"\x1b", "\x1b"},    // a lone Esc at the end of input
      {"\x1bx", "\x1bx"},  // Esc, then an ordinary key
      {"\x1b\x1b[A", "\x1b" + Ext(72)},
      {"\x07", "\x07"},                // control keys pass
      {std::string("a\0b", 3), "ab"},  // NUL is no key
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.bytes;
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  struct Case {
    std::string bytes, keys;
  } cases[] = {
      {"\x1b[200~x", "x"},                      // bracketed paste start
      {"\x1b[99z", ""},    {"\x1b[?1;2c", ""},  // a terminal's answer
      {"\x1bOx", ""},      {"\x1b[12;3Rq", "q"},
      {"\x1b[1\r", "\r"},  // a broken sequence: the control key still counts
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.bytes.substr(1);
}

// Alt and high bytes, at a terminal (bytes that follow at once) and from a
// script: what a terminal sends for each, and the keys that come out.
TEST(KeyDecoder, AltAndUtf8AreNoKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string at_terminal, from_script;
  } cases[] = {
      {"Alt-x", "\x1bxa", "a", "\x1bxa"},
      {"Alt-5",
       "\x1b"
       "5",
       "",
       "\x1b"
       "5"},
      {"Alt-Enter", "\x1b\r", "", "\x1b\r"},
      {"Alt-Up", "\x1b\x1b[Ab", "b", "\x1b" + Ext(72) + "b"},
      {"Alt-Esc, then Esc", "\x1b\x1b", "", "\x1b\x1b"},
      {"Alt-π",
       "\x1b\xcf\x80"
       "z",
       "z",
       "\x1b"
       "z"},
      {"lone Esc at the end", "a\x1b", "a\x1b", "a\x1b"},
      {"π (lead byte 0xCF would be End)",
       "\xcf\x80"
       "a",
       "a", "a"},
      {"Ӏ (0xD3 would be Del)", "\xd3\x80", "", ""},
      {"ș (0xC8 would be Up)", "\xc8\x99", "", ""},
      {"€, three bytes", "\xe2\x82\xac!", "!", "!"},
      {"😀, four bytes", "\xf0\x9f\x98\x80!", "!", "!"},
      {"stray continuation byte",
       "\x80\xbf"
       "a",
       "a", "a"},
      {"never a lead: 0xC0, 0xFF",
       "\xc0\xff"
       "a",
       "a", "a"},
      {"broken character: the next byte counts",
       "\xcf"
       "a\xe2\x82\r",
       "a\r", "a\r"},
      {"high byte inside a sequence", "\x1b[\xcf\x80x", "x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKeys(c.bytes, true), c.at_terminal) << c.what;
    EXPECT_EQ(DecodeKeys(c.bytes, false), c.from_script) << c.what;
  }
}

// Every key that came in and became none is counted, so that a field can
// tell that an answer from a script lost one.
TEST(KeyDecoder, CountsTheKeysItSwallows) {
  struct Case {
    std::string bytes;
    long ignored;
  } cases[] = {
      {"abc\r\x1b[A\x7f", 0},
      {std::string("a\0b", 3), 1},
      {"\xc3\xa9\xe2\x82\xac", 2},  // two characters, five bytes
      {"\xff\x80", 2},
      {"\xcf"
       "a",
       1},  // a broken character
      {"\x1b[99z\x1b[[Z", 2},
      {"\x1b[", 1},  // unfinished at the end
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    for (char b : c.bytes) decoder.Feed(static_cast<std::uint8_t>(b));
    decoder.Timeout();
    EXPECT_EQ(decoder.Ignored(), c.ignored) << c.bytes;
  }
}

TEST(KeyDecoder, TimeoutMakesAPendingEscTheEscKey) {
  KeyDecoder decoder;
  decoder.Feed(27, 1000);
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_FALSE(decoder.HasOutput());
  decoder.Timeout();
  ASSERT_TRUE(decoder.HasOutput());
  EXPECT_EQ(decoder.Take(), 27);
  EXPECT_FALSE(decoder.Waiting());  // the rest of a sequence may take its time
  decoder.Feed('[', 1000 + KeyDecoder::kSequenceGapMs + 1);  // too late: just a key
  EXPECT_EQ(decoder.Take(), '[');

  decoder.Feed(27);
  decoder.Feed('[');
  decoder.Timeout();  // an unfinished sequence is dropped
  EXPECT_FALSE(decoder.HasOutput());
  EXPECT_FALSE(decoder.Waiting());
}

// Bytes as a slow link delivers them: each step's bytes come together,
// `gap` ms after the step before. The caller waits out a lone Esc's pause
// as the console does. A key that takes its Esc back is written "^" and
// the key; the Esc key is "E".
std::string SlowKeys(std::initializer_list<std::pair<long long, std::string>> steps,
                     bool from_terminal = true) {
  KeyDecoder decoder;
  decoder.SetFromTerminal(from_terminal);
  std::string keys;
  auto take = [&] {
    while (decoder.HasOutput()) {
      const std::uint8_t k = decoder.Take();
      if (decoder.TookBackEsc()) keys += '^';
      keys += k == key::kEsc ? std::string("E") : std::string(1, static_cast<char>(k));
    }
  };
  long long now = 1000;
  for (const auto& [gap, bytes] : steps) {
    if (decoder.Waiting() && gap > KeyDecoder::kEscapePauseMs) {
      decoder.Timeout();
      take();
    }
    now += gap;
    for (char b : bytes) {
      decoder.Feed(static_cast<std::uint8_t>(b), now);
      take();
    }
  }
  decoder.Timeout();
  take();
  return keys;
}

// An Esc is the Esc key once nothing came within the pause; a "[" or "O"
// up to half a second later still begins the key it was part of, and that
// key takes the Esc back. No byte of a sequence is ever a key of its own.
TEST(KeyDecoder, AKeyWhoseBytesComeSlowlyIsThatKey) {
  const std::string left = Ext(scan::kLeft);
  struct Case {
    const char* what;
    std::string keys, expected;
  } cases[] = {
      {"Left in one go", SlowKeys({{0, "\x1b[D"}}), left},
      {"Left, 100 ms apart", SlowKeys({{0, "\x1b"}, {100, "["}, {100, "D"}}), "E^" + left},
      {"Left, 400 ms apart", SlowKeys({{0, "\x1b"}, {400, "["}, {400, "D"}}), "E^" + left},
      {"Left, 500 ms apart", SlowKeys({{0, "\x1b"}, {500, "["}, {500, "D"}}), "E^" + left},
      {"Left, the Esc alone", SlowKeys({{0, "\x1b"}, {450, "[D"}}), "E^" + left},
      {"Left, the final alone", SlowKeys({{0, "\x1b["}, {450, "D"}}), left},
      {"Del, four bytes 400 ms apart", SlowKeys({{0, "\x1b"}, {400, "["}, {400, "3"}, {400, "~"}}),
       "E^" + Ext(scan::kDel)},
      {"F1 as SS3, slowly", SlowKeys({{0, "\x1b"}, {300, "O"}, {300, "P"}}), "E^" + Ext(scan::kF1)},
      {"an unknown sequence, slowly: swallowed, the Esc stands",
       SlowKeys({{0, "\x1b"}, {100, "["}, {100, "9"}, {100, "z"}}), "E"},
      {"Esc, then \"[\" after the window: text", SlowKeys({{0, "\x1b"}, {501, "["}, {100, "D"}}),
       "E[D"},
      {"a gap over 500 ms inside a sequence drops it",
       SlowKeys({{0, "\x1b"}, {100, "["}, {501, "D"}}), "ED"},
      {"Esc, a key, then \"[\": the key closed the window",
       SlowKeys({{0, "\x1b"}, {100, "x"}, {100, "["}}), "Ex["},
      {"a lone Esc", SlowKeys({{0, "\x1b"}}), "E"},
      {"Esc, then a key 100 ms later", SlowKeys({{0, "\x1b"}, {100, "x"}}), "Ex"},
      {"Esc with a key at once is Alt", SlowKeys({{0, "\x1b"}, {20, "x"}, {200, "y"}}), "y"},
      {"two slow Lefts",
       SlowKeys({{0, "\x1b"}, {100, "["}, {100, "D"}, {300, "\x1b"}, {100, "["}, {100, "D"}}),
       "E^" + left + "E^" + left},
      {"from a script too", SlowKeys({{0, "a\x1b"}, {100, "[A"}, {0, "\r"}}, false),
       "aE^" + Ext(scan::kUp) + "\r"},
      // A name typed after the Esc key may start with O: no "Esc O" key
      // goes on with anything but one of its letters.
      {"Esc, then OUT typed", SlowKeys({{0, "\x1b"}, {150, "O"}, {100, "U"}, {100, "T"}}), "EOUT"},
      {"Esc, then O1 typed", SlowKeys({{0, "\x1b"}, {150, "O"}, {100, "1"}}), "EO1"},
      {"Esc, O, Enter", SlowKeys({{0, "\x1b"}, {150, "O"}, {100, "\r"}}), "EO\r"},
      {"Esc, O, then a Left", SlowKeys({{0, "\x1b"}, {150, "O"}, {100, "\x1b[D"}}), "EO" + left},
      {"Esc, O, a pause, U", SlowKeys({{0, "\x1b"}, {150, "O"}, {501, "U"}}), "EOU"},
      {"Esc, O, the end", SlowKeys({{0, "\x1b"}, {150, "O"}}), "EO"},
      {"Esc, then OH is Home", SlowKeys({{0, "\x1b"}, {150, "O"}, {100, "H"}}),
       "E^" + Ext(scan::kHome)},
      {"Esc O U in one go is no key", SlowKeys({{0, "\x1bOU"}}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.keys, c.expected) << c.what;
}

}  // namespace
}  // namespace norvel
