#include "app/convert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace norvel {
namespace {

// The longest lines, with their CR LF: the name column and a description;
// a name, two tabs, the details, eight tabs and a directory. Each part is
// written with copies of a fixed size, which may pass its end by up to
// kSlack bytes; the next part writes over them.
constexpr std::size_t kImportLineMax = 13 + 255 + 2;
constexpr std::size_t kIndexLineMax = 255 + 2 + 255 + 8 + 255 + 2;
constexpr std::size_t kSlack = 64;
static_assert(kIndexLineMax + kSlack <= LineSink::kClaimMax &&
              kImportLineMax + kSlack <= LineSink::kClaimMax);
constexpr unsigned kLineMax = 255;

constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
constexpr std::uint64_t kTabs = 0x0909090909090909ull;

// A description of one blank, with room behind it for the fixed copies.
constexpr char kOneBlank[kSlack] = {' '};

// Little-endian loads and stores, whatever the machine: byte 0 is the
// lowest.
[[gnu::always_inline]] inline std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
[[gnu::always_inline]] inline void Store8(char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// The first n bytes (0 to 8) of a word, as bits.
[[gnu::always_inline]] inline std::uint64_t LowBytes(unsigned n) {
  return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
}

// n bytes, copied 64 at a time: one copy for most parts, whatever their
// length, so the processor has no length to guess.
[[gnu::always_inline]] inline void CopyPart(char* to, const char* from, std::size_t n) {
  std::memcpy(to, from, 64);
  for (std::size_t i = 64; i < n; i += 64) std::memcpy(to + i, from + i, 64);
}

// The same, A..Z made a..z, sixteen at a time.
[[gnu::always_inline]] inline void LowerPart(char* to, const char* from, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
  do {
    for (int half = 0; half < 2; ++half, i += 8) {
      std::uint64_t w = Load8(from + i);
      std::uint64_t low = w & kLows;
      std::uint64_t upper =
          (low + kOnes * (0x80 - 'A')) & ~(low + kOnes * (0x80 - 'Z' - 1)) & ~w & kHighs;
      Store8(to + i, w | (upper >> 2));
    }
  } while (i < n);
}

// 64 * N bits of one kind of byte, from the first byte of a line on: two
// words hold the head of a usual record, four any line (255 characters).
template <int N>
struct Bits {
  std::uint64_t w[static_cast<std::size_t>(N)];
};

template <int N>
[[gnu::always_inline]] inline Bits<N> Window(const ByteMasks* groups, std::size_t start,
                                             std::uint64_t ByteMasks::*kind) {
  const ByteMasks* g = groups + start / 64;
  unsigned b = start % 64;
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = (g[j].*kind >> b) | ((g[j + 1].*kind << 1) << (63 - b));
  return out;
}

// Bits 0 to n - 1 (n from 0 to 64 * N).
template <int N>
[[gnu::always_inline]] inline Bits<N> Below(unsigned n) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) {
    int r = static_cast<int>(n) - 64 * j;
    out.w[j] = r <= 0 ? 0 : r >= 64 ? ~0ull : ~0ull >> (64 - r);
  }
  return out;
}

template <int N>
[[gnu::always_inline]] inline Bits<N> operator&(const Bits<N>& a, const Bits<N>& b) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = a.w[j] & b.w[j];
  return out;
}
template <int N>
[[gnu::always_inline]] inline Bits<N> operator|(const Bits<N>& a, const Bits<N>& b) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = a.w[j] | b.w[j];
  return out;
}
template <int N>
[[gnu::always_inline]] inline Bits<N> operator~(const Bits<N>& a) {
  Bits<N> out;
  for (int j = 0; j < N; ++j) out.w[j] = ~a.w[j];
  return out;
}

// Every bit one place up: bit i tells of the byte before i.
template <int N>
[[gnu::always_inline]] inline Bits<N> Up(const Bits<N>& a) {
  Bits<N> out;
  out.w[0] = a.w[0] << 1;
  for (int j = 1; j < N; ++j) out.w[j] = (a.w[j] << 1) | (a.w[j - 1] >> 63);
  return out;
}

// The first set bit, 64 * N for none.
template <int N>
[[gnu::always_inline]] inline unsigned First(const Bits<N>& a) {
  unsigned r = 64 * N;
  for (int j = N - 1; j >= 0; --j)
    r = a.w[j] != 0 ? static_cast<unsigned>(64 * j + std::countr_zero(a.w[j])) : r;
  return r;
}

// The first set bit at or after `from` (0 to 64 * N), 64 * N for none.
template <int N>
[[gnu::always_inline]] inline unsigned FirstFrom(const Bits<N>& a, unsigned from) {
  return First(a & ~Below<N>(from));
}

// The last set bit, -1 for none.
template <int N>
[[gnu::always_inline]] inline int Last(const Bits<N>& a) {
  int r = -1;
  for (int j = 0; j < N; ++j) r = a.w[j] != 0 ? 64 * j + 63 - std::countl_zero(a.w[j]) : r;
  return r;
}

// Clears the lowest set bit.
template <int N>
[[gnu::always_inline]] inline void DropFirst(Bits<N>& a) {
  bool below_clear = true;
  for (int j = 0; j < N; ++j) {
    std::uint64_t v = a.w[j];
    a.w[j] = below_clear ? v & (v - 1) : v;
    below_clear = below_clear && v == 0;
  }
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

// The head of a line of `length` characters at `text`, which is byte
// `start` of the bytes that `groups` classify, from its first 64 * N
// characters. False when the head reaches past them: the caller then looks
// at more of the line.
template <int N>
[[gnu::always_inline]] inline bool FindHead(const char* text, unsigned length,
                                            const ByteMasks* groups, std::size_t start,
                                            Head* head) {
  constexpr unsigned kSeen = 64 * N;
  const Bits<N> in_line = Below<N>(Min(length, kSeen));
  const Bits<N> quotes = Window<N>(groups, start, &ByteMasks::quote) & in_line;
  const Bits<N> commas = Window<N>(groups, start, &ByteMasks::comma) & in_line;
  const Bits<N> blanks = (Window<N>(groups, start, &ByteMasks::blank) & in_line) | commas;

  // The name starts three characters after the first ">" (closing quote,
  // comma, opening quote), or at the fourth without one, and ends at the
  // next double quote.
  unsigned greater = First(Window<N>(groups, start, &ByteMasks::greater) & in_line);
  unsigned name_from = Min(greater == kSeen ? 3 : greater + 4, length);
  unsigned name_to = FirstFrom(quotes, Min(name_from, kSeen));

  // A word starts at a non-blank after a blank or at the line's start, and
  // ends at the next blank: the n-th word ends at the n-th blank after a
  // non-blank, unless the line ends first.
  const Bits<N> others = ~blanks & in_line;
  Bits<N> starts = others & (Up(blanks) | Bits<N>{{1}});
  Bits<N> ends = blanks & Up(others);
  unsigned from[3], to[3];
  for (int word = 1, i = 0; word <= 7; ++word) {
    if (word == 2 || word == 5 || word == 7) {
      from[i] = First(starts);
      to[i++] = First(ends);
    }
    DropFirst(starts);
    DropFirst(ends);
  }

  // Not found among the characters seen says nothing of the rest of a
  // longer line. (A name that starts beyond them has no end among them.)
  if (length > kSeen && Max(Max(greater, name_to), Max(to[0], Max(to[1], to[2]))) >= kSeen) {
    return false;
  }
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
  return true;
}

// The last comma-quote pair of a line, as the quote's place in it; -1 for
// none.
[[gnu::always_inline]] inline int LastPair(const ByteMasks* groups, std::size_t start,
                                           unsigned length) {
  const Bits<4> in_line = Below<4>(length);
  const Bits<4> quotes = Window<4>(groups, start, &ByteMasks::quote) & in_line;
  const Bits<4> commas = Window<4>(groups, start, &ByteMasks::comma) & in_line;
  return Last(quotes & Up(commas));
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
    FindHead<4>(text, length, groups, start, &head);
  }
  const Part name = head.name;

  if (import != nullptr) {
    // The name in 13 columns, cut or filled with blanks, then the description.
    char* const out = import->Claim(kImportLineMax + kSlack);
    unsigned shown = Min(name.length, 13);
    std::uint64_t keep_low = LowBytes(shown), keep_high = LowBytes(shown < 8 ? 0 : shown - 8);
    Store8(out, (Load8(name.text) & keep_low) | (kSpaces & ~keep_low));
    Store8(out + 8, (Load8(name.text + 8) & keep_high) | (kSpaces & ~keep_high));
    CopyPart(out + 13, description.text, description.length);
    char* end = out + 13 + description.length;
    end[0] = '\r';
    end[1] = '\n';
    import->Commit(static_cast<std::size_t>(end + 2 - out));
  }
  if (index == nullptr) return;

  const Part directory = head.directory, size = head.size, date = head.date;
  char* const out = index->Claim(kIndexLineMax + kSlack);
  char* o = out;
  LowerPart(o, name.text, name.length);
  o += name.length;
  Store8(o, kTabs);
  o += name.length < 8 ? 2 : 1;
  // The size right-aligned in 7 columns (its last 7 characters when
  // longer): the 7 bytes before its end, blanks over those before it.
  std::uint64_t pad = LowBytes(size.length < 7 ? 7 - size.length : 0);
  Store8(o, ((Load8(size.text + size.length - 8) >> 8) & ~pad) | (kSpaces & pad));
  o[7] = ' ';
  // The date left-aligned in 7 (its first 7).
  std::uint64_t keep = LowBytes(Min(date.length, 7));
  Store8(o + 8, (Load8(date.text) & keep) | (kSpaces & ~keep));
  o += 15;
  // The details (size, date, description) are cut to 255 characters.
  unsigned details = Min(description.length, 255 - 15);
  CopyPart(o, description.text, details);
  o += details;
  Store8(o, kTabs);
  o += TabCount(static_cast<int>(15 + details));
  CopyPart(o, directory.text, directory.length);
  o += directory.length;
  o[0] = '\r';
  o[1] = '\n';
  index->Commit(static_cast<std::size_t>(o + 2 - out));
}

// The run's conversion, written once and compiled for two instruction sets.
[[gnu::always_inline]] inline std::size_t ConvertRun(ConvertBuffers& b, std::string_view run,
                                                     LineSink* import, LineSink* index) {
  const char* const text = run.data();
  const std::size_t n = run.size();
  const std::size_t groups = (n + 63) / 64;
  // Zero groups behind the last, for the windows of the last lines.
  if (b.masks.size() < groups + 5) b.masks.resize(groups + 5);
  ClassifyBytes(text, n, b.masks.data());
  std::fill_n(b.masks.begin() + static_cast<std::ptrdiff_t>(groups), 5, ByteMasks{});
  if (b.ends_capacity < n + 4) {
    b.ends_capacity = n + 4;
    b.ends = std::make_unique_for_overwrite<std::uint32_t[]>(b.ends_capacity);
  }
  b.pairs.resize(groups + 1);

  // One pass over the groups first: where the lines end, in a list, and
  // the comma-quote pairs. The lines are then taken in a loop the
  // processor can foresee, without a guess per group at how many end in it.
  std::size_t count = 0;
  std::uint64_t cr_before = 0, comma_before = 0;  // a CR, a comma ended the group before
  long long last_pair = -1;
  for (std::size_t g = 0; g < groups; ++g) {
    const ByteMasks& m = b.masks[g];
    const auto base = static_cast<std::uint32_t>(64 * g);
    // An LF right after a CR belongs to that CR's line end.
    std::uint64_t ends = m.cr | (m.lf & ~((m.cr << 1) | cr_before));
    cr_before = m.cr >> 63;
    // Two a group without a test each; more are rare.
    for (int k = 0; k < 2; ++k) {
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

  // The last comma-quote pair before `end`, as a place in the line from
  // `start`: in end's own group, or the last of the groups before it.
  auto pair_before = [&b](std::size_t start, std::size_t end) __attribute__((always_inline)) {
    const ConvertBuffers::GroupPairs& p = b.pairs[end / 64];
    std::uint64_t here = p.pairs & ((1ull << (end % 64)) - 1);
    long long at =
        here != 0 ? static_cast<long long>(end / 64 * 64 + 63) - std::countl_zero(here) : p.before;
    // The comma must be in the line too.
    return at > static_cast<long long>(start) ? static_cast<int>(at - static_cast<long long>(start))
                                              : -1;
  };
  auto line = [&](std::size_t start, std::size_t end) __attribute__((always_inline)) {
    std::size_t length = end - start;
    if (length <= kLineMax) {
      ConvertLine(text + start, static_cast<unsigned>(length), b.masks.data(), start,
                  pair_before(start, end), import, index);
    } else {  // only the first 255 characters count
      ConvertLine(text + start, kLineMax, b.masks.data(), start,
                  LastPair(b.masks.data(), start, kLineMax), import, index);
    }
  };

  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t end = b.ends[i];
    line(start, end);
    // CR LF ends one line. The byte after the text is room, read but not
    // counted: a start beyond the text ends the loop all the same.
    start = end + 1 + static_cast<std::size_t>((text[end] == '\r') & (text[end + 1] == '\n'));
  }
  if (start < n) {  // the last line of the text, without a line end
    line(start, n);
    ++count;
  }
  return count;
}

std::size_t ConvertRunPortable(ConvertBuffers& b, std::string_view run, LineSink* import,
                               LineSink* index) {
  return ConvertRun(b, run, import, index);
}

#if defined(__x86_64__) && defined(__GNUC__)
// With AVX2 the fixed-size copies take two moves instead of four, and
// BMI1, BMI2 and LZCNT do the bit scans and shifts of the masks in one
// instruction each, without tests for zero.
__attribute__((target("avx2,bmi,bmi2,lzcnt"))) std::size_t ConvertRunWide(ConvertBuffers& b,
                                                                          std::string_view run,
                                                                          LineSink* import,
                                                                          LineSink* index) {
  return ConvertRun(b, run, import, index);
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
  alignas(64) char room[64 + 256 + 512] = {};
  std::memcpy(room + 64, line.data(), line.size());
  ByteMasks groups[4 + 5] = {};
  ClassifyBytes(room + 64, line.size(), groups);
  const auto length = static_cast<unsigned>(line.size());
  ConvertLine(room + 64, length, groups, 0, LastPair(groups, 0, length), import, index);
}

std::size_t TextConverter::Convert(std::string_view run, LineSink* import, LineSink* index) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (ClassifyPathInUse() == ClassifyPath::kAvx2)
    return ConvertRunWide(buffers_, run, import, index);
#endif
  return ConvertRunPortable(buffers_, run, import, index);
}

}  // namespace norvel
