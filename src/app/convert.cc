#include "app/convert.h"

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
[[gnu::always_inline]] inline std::uint64_t LowBytes(unsigned n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }

// n bytes, copied 32 at a time: one copy for most parts, whatever their
// length, so the processor has no length to guess.
[[gnu::always_inline]] inline void CopyPart(char* to, const char* from, std::size_t n) {
  std::memcpy(to, from, 32);
  for (std::size_t i = 32; i < n; i += 32) std::memcpy(to + i, from + i, 32);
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
      std::uint64_t upper = (low + kOnes * (0x80 - 'A')) & ~(low + kOnes * (0x80 - 'Z' - 1)) & ~w & kHighs;
      Store8(to + i, w | (upper >> 2));
    }
  } while (i < n);
}

// 256 bits of one kind of byte, from the first byte of a line on.
struct Bits {
  std::uint64_t w[4];
};

[[gnu::always_inline]] inline Bits Window(const ByteMasks* groups, std::size_t start, std::uint64_t ByteMasks::*kind) {
  const ByteMasks* g = groups + start / 64;
  unsigned b = start % 64;
  Bits out;
  for (int j = 0; j < 4; ++j) out.w[j] = (g[j].*kind >> b) | ((g[j + 1].*kind << 1) << (63 - b));
  return out;
}

// Bits 0 to n - 1 (n from 0 to 256).
[[gnu::always_inline]] inline Bits Below(unsigned n) {
  Bits out;
  for (int j = 0; j < 4; ++j) {
    int r = static_cast<int>(n) - 64 * j;
    out.w[j] = r <= 0 ? 0 : r >= 64 ? ~0ull : ~0ull >> (64 - r);
  }
  return out;
}

[[gnu::always_inline]] inline Bits operator&(const Bits& a, const Bits& b) {
  return {{a.w[0] & b.w[0], a.w[1] & b.w[1], a.w[2] & b.w[2], a.w[3] & b.w[3]}};
}
[[gnu::always_inline]] inline Bits operator|(const Bits& a, const Bits& b) {
  return {{a.w[0] | b.w[0], a.w[1] | b.w[1], a.w[2] | b.w[2], a.w[3] | b.w[3]}};
}
[[gnu::always_inline]] inline Bits operator~(const Bits& a) { return {{~a.w[0], ~a.w[1], ~a.w[2], ~a.w[3]}}; }

// Every bit one place up: bit i tells of the byte before i.
[[gnu::always_inline]] inline Bits Up(const Bits& a) {
  return {{a.w[0] << 1, (a.w[1] << 1) | (a.w[0] >> 63), (a.w[2] << 1) | (a.w[1] >> 63),
           (a.w[3] << 1) | (a.w[2] >> 63)}};
}

// The first set bit, 256 for none.
[[gnu::always_inline]] inline unsigned First(const Bits& a) {
  unsigned r = 256;
  for (int j = 3; j >= 0; --j) r = a.w[j] != 0 ? static_cast<unsigned>(64 * j + std::countr_zero(a.w[j])) : r;
  return r;
}

// The first set bit at or after `from` (0 to 256), 256 for none.
[[gnu::always_inline]] inline unsigned FirstFrom(const Bits& a, unsigned from) { return First(a & ~Below(from)); }

// The last set bit, -1 for none.
[[gnu::always_inline]] inline int Last(const Bits& a) {
  int r = -1;
  for (int j = 0; j < 4; ++j) r = a.w[j] != 0 ? 64 * j + 63 - std::countl_zero(a.w[j]) : r;
  return r;
}

// Clears the lowest set bit.
[[gnu::always_inline]] inline void DropFirst(Bits& a) {
  bool below_clear = true;
  for (int j = 0; j < 4; ++j) {
    std::uint64_t v = a.w[j];
    a.w[j] = below_clear ? v & (v - 1) : v;
    below_clear = below_clear && v == 0;
  }
}

[[gnu::always_inline]] inline unsigned Min(unsigned a, unsigned b) { return a < b ? a : b; }

struct Part {
  const char* text;
  unsigned length;
};

// One line of `length` characters (at most 255) at `text`, which is byte
// `start` of the bytes that `groups` classify.
void ConvertLine(const char* text, unsigned length, const ByteMasks* groups, std::size_t start,
                 LineSink* import, LineSink* index) {
  const Bits in_line = Below(length);
  const Bits quotes = Window(groups, start, &ByteMasks::quote) & in_line;
  const Bits commas = Window(groups, start, &ByteMasks::comma) & in_line;

  // The name starts three characters after the first ">" (closing quote,
  // comma, opening quote), or at the fourth without one, and ends at the
  // next double quote.
  unsigned greater = First(Window(groups, start, &ByteMasks::greater) & in_line);
  unsigned name_from = Min(greater == 256 ? 3 : greater + 4, length);
  unsigned name_to = Min(FirstFrom(quotes, name_from), length);
  const Part name{text + name_from, name_to - name_from};

  // The description follows the last comma-quote pair; the line's last
  // character is its closing quote.
  int pair = Last(quotes & Up(commas));
  Part description{kOneBlank, 1};
  if (pair >= 0) {
    int n = static_cast<int>(length) - pair - 2;
    description = {text + pair + 1, n < 0 ? 0u : static_cast<unsigned>(n)};
  }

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

  // Words 2, 5 and 7 (directory, size, date) of the line with its commas
  // read as blanks: a word starts at a non-blank after a blank or at the
  // line's start.
  const Bits blanks = (Window(groups, start, &ByteMasks::blank) & in_line) | commas;
  Bits starts = ~blanks & (Up(blanks) | Bits{{1, 0, 0, 0}}) & in_line;
  unsigned first[3];
  DropFirst(starts);
  first[0] = First(starts);
  DropFirst(starts);
  DropFirst(starts);
  DropFirst(starts);
  first[1] = First(starts);
  DropFirst(starts);
  DropFirst(starts);
  first[2] = First(starts);
  Part words[3];
  for (int i = 0; i < 3; ++i) {
    unsigned from = Min(first[i], length);
    words[i] = {text + from, Min(FirstFrom(blanks, from), length) - from};
  }
  Part directory = words[0];
  while (directory.length > 0 && directory.text[0] == '"') ++directory.text, --directory.length;
  while (directory.length > 0 && directory.text[directory.length - 1] == '"') --directory.length;
  const Part size = words[1], date = words[2];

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
  ConvertLine(room + 64, static_cast<unsigned>(line.size()), groups, 0, import, index);
}

std::size_t TextConverter::Convert(std::string_view run, LineSink* import, LineSink* index) {
  const char* const text = run.data();
  const std::size_t n = run.size();
  const std::size_t groups = (n + 63) / 64;
  // Zero groups behind the last, for the windows of the last lines.
  masks_.assign(groups + 5, ByteMasks{});
  ClassifyBytes(text, n, masks_.data());

  std::size_t lines = 0;
  std::size_t start = 0;
  std::uint64_t cr_before = 0;  // a CR ended the group before
  for (std::size_t g = 0; g < groups; ++g) {
    const ByteMasks& m = masks_[g];
    // An LF right after a CR belongs to that CR's line end.
    std::uint64_t ends = m.cr | (m.lf & ~((m.cr << 1) | cr_before));
    cr_before = m.cr >> 63;
    for (; ends != 0; ends &= ends - 1) {
      std::size_t end = 64 * g + static_cast<std::size_t>(std::countr_zero(ends));
      std::size_t length = end - start;
      ConvertLine(text + start, static_cast<unsigned>(length < 255 ? length : 255), masks_.data(),
                  start, import, index);
      ++lines;
      start = end + 1;
      start += static_cast<std::size_t>(text[end] == '\r' && start < n && text[start] == '\n');
    }
  }
  if (start < n) {  // the last line of the text, without a line end
    std::size_t length = n - start;
    ConvertLine(text + start, static_cast<unsigned>(length < 255 ? length : 255), masks_.data(),
                start, import, index);
    ++lines;
  }
  return lines;
}

}  // namespace norvel
