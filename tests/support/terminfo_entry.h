// Compiled terminfo entries made here, in the layout of term(5): a
// standard part with one capability of each kind, then, when asked, an
// extended part with the given string capabilities.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace norvel::testing {

struct ExtendedString {
  std::string name;
  std::optional<std::string> value;  // none: cancelled (-2)
};

inline void PutShort(std::string& out, int v) {
  const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

// Overwrites the 16-bit number at `at`.
inline void PutShortAt(std::string& out, std::size_t at, int v) {
  std::string two;
  PutShort(two, v);
  out.replace(at, 2, two);
}

inline void PadEven(std::string& out) {
  if (out.size() % 2 != 0) out.push_back('\0');
}

// `names` sets the length of the names part, and so where padding falls.
inline std::string TerminfoEntry(const std::string& names,
                                 const std::optional<std::vector<ExtendedString>>& extended,
                                 bool wide_numbers = false) {
  const int number_size = wide_numbers ? 4 : 2;
  const std::string table = std::string("\x1b[H") + '\0';
  std::string out;
  for (int v : {wide_numbers ? 01036 : 0432, static_cast<int>(names.size()) + 1, 1, 1, 1,
                static_cast<int>(table.size())})
    PutShort(out, v);
  out += names + '\0';
  out.push_back('\1');  // one boolean
  PadEven(out);
  out += std::string(static_cast<std::size_t>(number_size), '\0');  // one number: 0
  PutShort(out, 0);  // one string, at the table's start
  out += table;
  if (!extended) return out;
  PadEven(out);
  std::string values, name_table;
  std::vector<int> value_offsets, name_offsets;
  name_offsets.push_back(0);  // one extended boolean, "AX"
  name_table += std::string("AX") + '\0';
  for (const ExtendedString& s : *extended) {
    value_offsets.push_back(s.value ? static_cast<int>(values.size()) : -2);
    if (s.value) values += *s.value + '\0';
    name_offsets.push_back(static_cast<int>(name_table.size()));
    name_table += s.name + '\0';
  }
  const int strings = static_cast<int>(extended->size());
  for (int v :
       {1, 0, strings, strings + 1 + strings, static_cast<int>(values.size() + name_table.size())})
    PutShort(out, v);
  out.push_back('\1');
  PadEven(out);
  for (int v : value_offsets) PutShort(out, v);
  for (int v : name_offsets) PutShort(out, v);
  return out + values + name_table;
}

// An entry of a standard part only, with the booleans `flags` (in the
// order of term(5): bw, am, ...) and the strings `strings` at their places.
inline std::string StandardEntry(const std::string& names, const std::string& flags,
                                 const std::vector<std::pair<int, std::string>>& strings) {
  int count = 0;
  for (const auto& s : strings) count = std::max(count, s.first + 1);
  std::string table;
  std::vector<int> offsets(static_cast<std::size_t>(count), -1);
  for (const auto& s : strings) {
    offsets[static_cast<std::size_t>(s.first)] = static_cast<int>(table.size());
    table += s.second + '\0';
  }
  std::string out;
  for (int v : {0432, static_cast<int>(names.size()) + 1, static_cast<int>(flags.size()), 0, count,
                static_cast<int>(table.size())})
    PutShort(out, v);
  out += names + '\0';
  out += flags;
  PadEven(out);
  for (int v : offsets) PutShort(out, v);
  return out + table;
}

// Puts `entry` where the database keeps `term` under `folder`.
inline void WriteTerminfoEntry(const std::string& folder, const std::string& term,
                               const std::string& entry) {
  const std::string letter = folder + "/" + term.substr(0, 1);
  std::filesystem::create_directories(letter);
  WriteFile(letter + "/" + term, entry);
}

inline const std::vector<ExtendedString> kWithShapes = {{"Se", std::string("\x1b[2 q")},
                                                        {"Ss", std::string("\x1b[%p1%d q")}};

}  // namespace norvel::testing
