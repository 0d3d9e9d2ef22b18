// The settings as stored: one text of seven blank-separated words, loaded
// from the block behind the executable. What each word means is read in
// one place, ParseSettings (settings.h).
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

}  // namespace norvel
