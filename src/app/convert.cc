// How the conversion is fast, and what it asks of its callers.
//
// Byte masks. A record is found by a handful of bytes: CR and LF, the first
// ">", double quotes, commas and blanks. ClassifyBytes turns every 64 bytes
// of the text into one bit mask per kind, with vector compares where the
// processor has them. Finding the name, the n-th word, the last comma-quote
// pair or the line ends is then a few bit operations on those masks: no
// loop over bytes whose exit the processor has to guess once per record.
//
// Room around the text. Every part of a line is read and written with
// moves of a fixed size (8-byte words, 64-byte copies), which pass the
// part's ends: the size is read as the 8 bytes that end with it, a copy
// reads up to 63 bytes beyond its part. So the text must have
// kRoomBefore readable bytes before it and kRoomAfter after it; TextBlocks
// keeps that room around every batch it hands out, and ConvertRecord
// builds it around its one line. The outputs are claimed with kSlack bytes
// to spare for the same reason; the next part writes over what a copy
// wrote too far.
//
// The name column. The import line's name is written as two 8-byte words,
// each loaded whole from the name and blanked where the name has ended. So
// the column can be at most 16 wide: its 13 fit, and a wider one would
// need a third word.
//
// doc/converter.md draws a group of lines, its masks and a line's window,
// and says which of the line rules (the line ends, CR LF, the 255-character
// cut) TextBlocks keeps and which this file keeps.
#include "app/convert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "app/line_bits.h"
#include "platform/files/text_blocks.h"
#include "strings/swar.h"

namespace norvel {
namespace {

using line_bits::Bits;

constexpr unsigned kNameColumns = 13;
constexpr std::size_t kCopySize = 64;  // the fixed copy of CopyPart
constexpr std::size_t kWord = 8;       // the fixed loads and stores

static_assert(TextBlocks::kFrontRoom >= TextConverter::kRoomBefore &&
                  TextBlocks::kBackRoom >= TextConverter::kRoomAfter,
              "the block reader keeps less room around a batch than the conversion reads");
static_assert(TextConverter::kRoomBefore >= kWord && TextConverter::kRoomAfter >= kCopySize);
static_assert(kNameColumns <= 2 * kWord, "the name column is written as two words");

// The widest window the conversion takes of a line: all of it.
constexpr int kWidestWindow = 4;
static_assert(kGroupSize * kWidestWindow >= kLineMax, "the widest window holds a whole line");

// The longest lines, with their CR LF: the name column and a description;
// a name, two tabs, the details, eight tabs and a directory. Each part is
// written with copies of a fixed size, which may pass its end by up to
// kSlack bytes; the next part writes over them.
constexpr std::size_t kImportLineMax = kNameColumns + kLineMax + 2;
constexpr std::size_t kIndexLineMax = kLineMax + 2 + kLineMax + 8 + kLineMax + 2;
constexpr std::size_t kSlack = kCopySize;
static_assert(kIndexLineMax + kSlack <= LineSink::kClaimMax &&
              kImportLineMax + kSlack <= LineSink::kClaimMax);

constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
constexpr std::uint64_t kTabs = 0x0909090909090909ull;

// A description of one blank, with room behind it for the fixed copies.
constexpr char kOneBlank[kSlack] = {' '};

// Little-endian loads and stores, whatever the machine: byte 0 is the
// lowest.
[[gnu::always_inline]] inline std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, kWord);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
[[gnu::always_inline]] inline void Store8(char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, kWord);
}

// The first n bytes (0 to 8) of a word, as bits.
[[gnu::always_inline]] inline std::uint64_t LowBytes(unsigned n) {
  return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
}

// n bytes, copied kCopySize at a time: one copy for most parts, whatever
// their length, so the processor has no length to guess.
[[gnu::always_inline]] inline void CopyPart(char* to, const char* from, std::size_t n) {
  std::memcpy(to, from, kCopySize);
  for (std::size_t i = kCopySize; i < n; i += kCopySize) std::memcpy(to + i, from + i, kCopySize);
}

// The same, A..Z made a..z, sixteen at a time.
[[gnu::always_inline]] inline void LowerPart(char* to, const char* from, std::size_t n) {
  std::size_t i = 0;
  do {
    for (int half = 0; half < 2; ++half, i += kWord) Store8(to + i, swar::Lower(Load8(from + i)));
  } while (i < n);
}

[[gnu::always_inline]] inline unsigned Min(unsigned a, unsigned b) { return a < b ? a : b; }
[[gnu::always_inline]] inline unsigned Max(unsigned a, unsigned b) { return a < b ? b : a; }

struct Part {
  const char* text;
  unsigned length;
};

// What a record's head gives: the name, and words 2, 5 and 7 of the line
// with its commas read as blanks.
struct Head {
  Part name, directory, size, date;
};

// The head from the places found; the directory loses its quotes.
[[gnu::always_inline]] inline void TakeHead(const char* text, unsigned length, unsigned name_from,
                                            unsigned name_to, const unsigned (&from)[3],
                                            const unsigned (&to)[3], Head* head) {
  head->name = {text + name_from, Min(name_to, length) - name_from};
  Part words[3];
  for (int i = 0; i < 3; ++i) {
    unsigned word_from = Min(from[i], length);
    words[i] = {text + word_from, Min(to[i], length) - word_from};
  }
  Part directory = words[0];
  while (directory.length > 0 && directory.text[0] == '"') ++directory.text, --directory.length;
  while (directory.length > 0 && directory.text[directory.length - 1] == '"') --directory.length;
  head->directory = directory;
  head->size = words[1];
  head->date = words[2];
}

// The head of a line of `length` characters at `text`, which is byte
// `start` of the bytes that `groups` classify, from its first 64 * N
// characters. False when the head reaches past them: the caller then looks
// at more of the line.
template <int N>
[[gnu::always_inline]] inline bool FindHead(const char* text, unsigned length,
                                            const ByteMasks* groups, std::size_t start,
                                            Head* head) {
  using line_bits::First;
  using line_bits::Window;
  constexpr unsigned kSeen = kGroupSize * N;
  const Bits<N> in_line = line_bits::Below<N>(Min(length, kSeen));
  const Bits<N> quotes = Window<N>(groups, start, &ByteMasks::quote) & in_line;
  const Bits<N> commas = Window<N>(groups, start, &ByteMasks::comma) & in_line;
  const Bits<N> blanks = (Window<N>(groups, start, &ByteMasks::blank) & in_line) | commas;

  // The name starts three characters after the first ">" (closing quote,
  // comma, opening quote), or at the fourth without one, and ends at the
  // next double quote.
  unsigned greater = First(Window<N>(groups, start, &ByteMasks::greater) & in_line);
  unsigned name_from = Min(greater == kSeen ? 3 : greater + 4, length);
  unsigned name_to = line_bits::FirstFrom(quotes, Min(name_from, kSeen));

  // A word ends at the next blank after its start: the n-th word ends at
  // the n-th blank after a non-blank, unless the line ends first.
  const Bits<N> others = ~blanks & in_line;
  Bits<N> starts = line_bits::WordStarts(others, blanks);
  Bits<N> ends = blanks & line_bits::Up(others);
  unsigned from[3], to[3];
  for (int word = 1, i = 0; word <= 7; ++word) {
    if (word == 2 || word == 5 || word == 7) {
      from[i] = First(starts);
      to[i++] = First(ends);
    }
    line_bits::DropFirst(starts);
    line_bits::DropFirst(ends);
  }

  // Not found among the characters seen says nothing of the rest of a
  // longer line. (A name that starts beyond them has no end among them.)
  if (length > kSeen && Max(Max(greater, name_to), Max(to[0], Max(to[1], to[2]))) >= kSeen) {
    return false;
  }
  TakeHead(text, length, name_from, name_to, from, to, head);
  return true;
}

// The last comma-quote pair of a line, as the quote's place in it; -1 for
// none.
[[gnu::always_inline]] inline int LastPair(const ByteMasks* groups, std::size_t start,
                                           unsigned length) {
  using line_bits::Window;
  constexpr int N = kWidestWindow;
  const Bits<N> in_line = line_bits::Below<N>(length);
  const Bits<N> quotes = Window<N>(groups, start, &ByteMasks::quote) & in_line;
  const Bits<N> commas = Window<N>(groups, start, &ByteMasks::comma) & in_line;
  return line_bits::Last(quotes & line_bits::Up(commas));
}

// The name in its 13 columns, cut or filled with blanks, then the
// description.
[[gnu::always_inline]] inline void WriteImportLine(const Part& name, const Part& description,
                                                   LineSink& import) {
  char* const out = import.Claim(kImportLineMax + kSlack);
  unsigned shown = Min(name.length, kNameColumns);
  std::uint64_t keep_low = LowBytes(shown), keep_high = LowBytes(shown < 8 ? 0 : shown - 8);
  Store8(out, (Load8(name.text) & keep_low) | (kSpaces & ~keep_low));
  Store8(out + kWord, (Load8(name.text + kWord) & keep_high) | (kSpaces & ~keep_high));
  CopyPart(out + kNameColumns, description.text, description.length);
  char* end = out + kNameColumns + description.length;
  end[0] = '\r';
  end[1] = '\n';
  import.Commit(static_cast<std::size_t>(end + 2 - out));
}

// The lower-case name and its tabs; the size, the date and the
// description; the tabs and the directory.
[[gnu::always_inline]] inline void WriteIndexLine(const Head& head, const Part& description,
                                                  LineSink& index) {
  const Part name = head.name, directory = head.directory, size = head.size, date = head.date;
  char* const out = index.Claim(kIndexLineMax + kSlack);
  char* o = out;
  LowerPart(o, name.text, name.length);
  o += name.length;
  Store8(o, kTabs);
  o += name.length < 8 ? 2 : 1;
  // The size right-aligned in 7 columns (its last 7 characters when
  // longer): the 7 bytes before its end, blanks over those before it.
  std::uint64_t pad = LowBytes(size.length < 7 ? 7 - size.length : 0);
  Store8(o, ((Load8(size.text + size.length - kWord) >> 8) & ~pad) | (kSpaces & pad));
  o[7] = ' ';
  // The date left-aligned in 7 (its first 7).
  std::uint64_t keep = LowBytes(Min(date.length, 7));
  Store8(o + 8, (Load8(date.text) & keep) | (kSpaces & ~keep));
  o += 15;
  // The details (size, date, description) are cut to 255 characters.
  unsigned details = Min(description.length, kLineMax - 15);
  CopyPart(o, description.text, details);
  o += details;
  Store8(o, kTabs);
  o += TabCount(static_cast<int>(15 + details));
  CopyPart(o, directory.text, directory.length);
  o += directory.length;
  o[0] = '\r';
  o[1] = '\n';
  index.Commit(static_cast<std::size_t>(o + 2 - out));
}

// One line of `length` characters (at most 255) at `text`, which is byte
// `start` of the bytes that `groups` classify; `pair` is its LastPair.
[[gnu::always_inline]] inline void ConvertLine(const char* text, unsigned length,
                                               const ByteMasks* groups, std::size_t start, int pair,
                                               LineSink* import, LineSink* index) {
  // The description follows the last comma-quote pair; the line's last
  // character is its closing quote.
  Part description{kOneBlank, 1};
  if (pair >= 0) {
    int n = static_cast<int>(length) - pair - 2;
    description = {text + pair + 1, n < 0 ? 0u : static_cast<unsigned>(n)};
  }
  Head head;
  if (!FindHead<1>(text, length, groups, start, &head) &&
      !FindHead<2>(text, length, groups, start, &head)) {
    FindHead<kWidestWindow>(text, length, groups, start, &head);
  }
  if (import != nullptr) WriteImportLine(head.name, description, *import);
  if (index == nullptr) return;
  WriteIndexLine(head, description, *index);
}

// Groups behind the last that read as empty: the windows of the last
// lines reach up to this many groups past their start. (A line starts in
// the last group at the latest, and its widest window reads that group and
// kWidestWindow more.)
constexpr std::size_t kEmptyGroupsBehind = 5;
static_assert(kEmptyGroupsBehind >= line_bits::kWindowGroups<kWidestWindow> - 1,
              "the window of a line in the last group reads past the empty groups behind it");

// ListEndsAndPairs stores this many line ends a group without testing
// whether the group has any: the stores past the last end land in the
// list's spare room.
constexpr int kEndsUntested = 2;
constexpr std::size_t kEndsSpare = 4;
static_assert(kEndsSpare >= kEndsUntested, "the untested stores pass the end of the list");

// Room for the masks, the line ends and the pairs of a batch of n bytes;
// the buffers only grow.
[[gnu::always_inline]] inline void SizeBuffers(ConvertBuffers& b, std::size_t n,
                                               std::size_t groups) {
  if (b.masks.size() < groups + kEmptyGroupsBehind) b.masks.resize(groups + kEmptyGroupsBehind);
  // A batch of n bytes has at most n line ends.
  if (b.ends_capacity < n + kEndsSpare) {
    b.ends_capacity = n + kEndsSpare;
    b.ends = std::make_unique_for_overwrite<std::uint32_t[]>(b.ends_capacity);
  }
  b.pairs.resize(groups + 1);
}

// One pass over the groups first: where the lines end, in a list, and
// the comma-quote pairs. The lines are then taken in a loop the processor
// can foresee, without a guess per group at how many end in it. Returns
// the number of line ends.
[[gnu::always_inline]] inline std::size_t ListEndsAndPairs(ConvertBuffers& b, std::size_t groups) {
  std::size_t count = 0;
  std::uint64_t cr_before = 0, comma_before = 0;  // a CR, a comma ended the group before
  long long last_pair = -1;
  for (std::size_t g = 0; g < groups; ++g) {
    const ByteMasks& m = b.masks[g];
    const auto base = static_cast<std::uint32_t>(kGroupSize * g);
    // An LF right after a CR belongs to that CR's line end.
    std::uint64_t ends = m.cr | (m.lf & ~((m.cr << 1) | cr_before));
    cr_before = m.cr >> 63;
    // Two a group without a test each; more are rare.
    for (int k = 0; k < kEndsUntested; ++k) {
      b.ends[count] = base + static_cast<std::uint32_t>(std::countr_zero(ends));
      count += ends != 0;
      ends &= ends - 1;
    }
    for (; ends != 0; ends &= ends - 1) {
      b.ends[count++] = base + static_cast<std::uint32_t>(std::countr_zero(ends));
    }
    std::uint64_t pairs = m.quote & ((m.comma << 1) | comma_before);
    comma_before = m.comma >> 63;
    b.pairs[g] = {pairs, last_pair};
    if (pairs != 0) last_pair = static_cast<long long>(base) + 63 - std::countl_zero(pairs);
  }
  b.pairs[groups] = {0, last_pair};
  return count;
}

// The last comma-quote pair before `end`, as a place in the line from
// `start`: in end's own group, or the last of the groups before it.
[[gnu::always_inline]] inline int PairBefore(const ConvertBuffers& b, std::size_t start,
                                             std::size_t end) {
  const ConvertBuffers::GroupPairs& p = b.pairs[end / kGroupSize];
  std::uint64_t here = p.pairs & ((1ull << (end % kGroupSize)) - 1);
  long long at = here != 0 ? static_cast<long long>(end / kGroupSize * kGroupSize + 63) -
                                 std::countl_zero(here)
                           : p.before;
  // The comma must be in the line too.
  return at > static_cast<long long>(start) ? static_cast<int>(at - static_cast<long long>(start))
                                            : -1;
}

// The line of the batch from `start` to `end`; only its first 255
// characters count.
[[gnu::always_inline]] inline void ConvertLineOf(const ConvertBuffers& b, const char* text,
                                                 std::size_t start, std::size_t end,
                                                 LineSink* import, LineSink* index) {
  std::size_t length = end - start;
  if (length <= kLineMax) {
    ConvertLine(text + start, static_cast<unsigned>(length), b.masks.data(), start,
                PairBefore(b, start, end), import, index);
  } else {
    ConvertLine(text + start, kLineMax, b.masks.data(), start,
                LastPair(b.masks.data(), start, kLineMax), import, index);
  }
}

// A batch's conversion, written once and compiled for two instruction sets.
[[gnu::always_inline]] inline std::size_t ConvertLines(ConvertBuffers& b, std::string_view lines,
                                                       LineSink* import, LineSink* index) {
  const char* const text = lines.data();
  const std::size_t n = lines.size();
  const std::size_t groups = GroupCount(n);
  SizeBuffers(b, n, groups);
  ClassifyBytes(text, n, b.masks.data());
  std::fill_n(b.masks.begin() + static_cast<std::ptrdiff_t>(groups), kEmptyGroupsBehind,
              ByteMasks{});
  std::size_t count = ListEndsAndPairs(b, groups);

  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t end = b.ends[i];
    ConvertLineOf(b, text, start, end, import, index);
    // CR LF ends one line. The byte after the text is room, read but not
    // counted: a start beyond the text ends the loop all the same.
    start = end + 1 + static_cast<std::size_t>((text[end] == '\r') & (text[end + 1] == '\n'));
  }
  if (start < n) {  // the last line of the text, without a line end
    ConvertLineOf(b, text, start, n, import, index);
    ++count;
  }
  return count;
}

std::size_t ConvertLinesPortable(ConvertBuffers& b, std::string_view lines, LineSink* import,
                                 LineSink* index) {
  return ConvertLines(b, lines, import, index);
}

#if defined(__x86_64__) && defined(__GNUC__)
// For the processors whose masks are made with AVX2: BMI1, BMI2 and LZCNT
// do the bit scans and shifts of the masks in one instruction each,
// without tests for zero. (The fixed copies stay 16-byte moves, VEX
// encoded: GCC's generic tuning does not widen them.)
__attribute__((target("avx2,bmi,bmi2,lzcnt"))) std::size_t ConvertLinesWide(ConvertBuffers& b,
                                                                            std::string_view lines,
                                                                            LineSink* import,
                                                                            LineSink* index) {
  return ConvertLines(b, lines, import, index);
}
#endif

}  // namespace

void WriteIndexHeader(LineSink& index) {
  index.Write("                              Simtel20 IBM Software");
  index.EndLine();
  index.EndLine();
  index.Write("Name            Size    Date   Description / Directory");
  index.EndLine();
  index.Write("------------    ------- ------ ----------------------------------------------");
  index.EndLine();
}

int TabCount(int detail_length) {
  // Signed 16-bit, division toward zero, remainder with the dividend's sign.
  auto r = static_cast<std::int16_t>(80 - (detail_length + 16));
  int tabs = r / 8 + 2;
  if (r % 8 == 0) --tabs;
  return tabs < 0 ? 1 : tabs;
}

void ConvertRecord(const ShortString& line, LineSink* import, LineSink* index) {
  // The line in a buffer with the room the fixed-size loads need; its CR
  // and LF bytes, if any, are characters like the others here.
  constexpr std::size_t kFront = kGroupSize;  // the line starts a group, as in TextBlocks
  static_assert(kFront >= TextConverter::kRoomBefore);
  alignas(kGroupSize) char room[kFront + ShortString::kCapacity + TextConverter::kRoomAfter] = {};
  std::memcpy(room + kFront, line.data(), line.size());
  ByteMasks groups[GroupCount(ShortString::kCapacity) + kEmptyGroupsBehind] = {};
  ClassifyBytes(room + kFront, line.size(), groups);
  const auto length = static_cast<unsigned>(line.size());
  ConvertLine(room + kFront, length, groups, 0, LastPair(groups, 0, length), import, index);
}

std::size_t TextConverter::Convert(std::string_view lines, LineSink* import, LineSink* index) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (ClassifyPathInUse() == ClassifyPath::kAvx2)
    return ConvertLinesWide(buffers_, lines, import, index);
#endif
  return ConvertLinesPortable(buffers_, lines, import, index);
}

}  // namespace norvel
