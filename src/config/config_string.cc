#include "config/config_string.h"

#include <array>

#include "config/config_block.h"
#include "strings/words.h"

namespace norvel {

static_assert(ConfigText::kStorageSize == kConfigDataSize,
              "the block holds the settings text as stored");

bool LoadConfig(ConfigState& state) {
  state.config_string.Clear();
  // One look at the file's end tells both whether a block is there and
  // what it holds.
  std::array<std::uint8_t, kConfigDataSize> storage{};
  if (!ReadConfigBlock(state.exe_path, storage.data(), kConfigDataSize)) {
    state.status = kStatusNotConfigured;
    return false;
  }
  // A length byte beyond the 137 positions comes only from a damaged
  // block: the text is read no further and counts as corrupted.
  state.config_string = ConfigText::FromStorage(storage.data());
  if (storage[0] <= ConfigText::kCapacity && WordCount(state.config_string) == 7) {
    state.status = kStatusLoaded;
    return true;
  }
  state.status = kStatusCorrupted;
  return false;
}

}  // namespace norvel
