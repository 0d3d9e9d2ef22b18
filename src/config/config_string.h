// The settings: one text of seven blank-separated words, loaded from the
// block behind the executable.
//
//   1 input path   2 "Y": make the import file   3 import path
//   4 "Y": make the lightened index   5 index path
//   6 disposition (DELETE, KEEP, RENAME, COPY)   7 DoedelDelay 0..255
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file.h"
#include "strings/short_string.h"

namespace norvel {

using ConfigText = BasicShortString<137>;

enum ConfigStatus : std::uint8_t {
  kStatusLoaded = 0,
  kStatusNotConfigured = 1,
  kStatusReadError = 2,
  kStatusCorrupted = 3,
};

struct ConfigState {
  std::string exe_path;  // the file that holds the block
  // The file the program runs from: the block is read from `exe_path` and
  // written back only while that name is this file, never into another
  // file moved into its name meanwhile. Unknown: neither.
  std::optional<FileId> exe_file;
  ConfigText config_string;
  ConfigStatus status = kStatusNotConfigured;
};

// Fills the settings from the block; true exactly when seven words were read.
bool LoadConfig(ConfigState& state);

// Word n of the settings.
ShortString ConfigWord(const ConfigState& state, std::uint8_t n);

// The DoedelDelay of a settings text: word 7 as digits, its low 8 bits
// ("300" gives 44).
std::uint8_t DoedelDelay(const ShortString& settings);

}  // namespace norvel
