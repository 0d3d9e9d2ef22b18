/*
 * Tests how LoadConfig turns the block in the program's file into a status and a settings text.
 * One ConfigState serves for all loads, so each load must also replace what the one before it left
 * there.
 */
#include "config/config_string.h"

#include <gtest/gtest.h>

#include <array>

#include "config/config_block.h"
#include "support/config_image.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::TempDir;
using testing::WriteFile;

using testing::kImage;
using testing::Storage;

TEST(LoadConfig, StatusFromTheBlock) {
  TempDir dir;
  ConfigState state;
  state.exe_path = dir / "norvel";
  struct Case {
    std::string text;
    bool loaded;
    ConfigStatus status;
  } cases[] = {
      {"A Y B Y C KEEP 10", true, kStatusLoaded},
      {"   A  Y B   Y C KEEP 10  ", true, kStatusLoaded},
      {"", false, kStatusCorrupted},
      {"A Y B Y C KEEP", false, kStatusCorrupted},
      {"A Y B Y C KEEP 10 11", false, kStatusCorrupted},
  };
  for (const auto& c : cases) {
    // A fresh image for each case, because append refuses a file that already has a block.
    WriteFile(state.exe_path, kImage);
    auto storage = Storage(c.text);
    ASSERT_TRUE(AppendConfigBlock(state.exe_path, storage.data(), kConfigDataSize));
    EXPECT_EQ(LoadConfig(state), c.loaded) << c.text;
    EXPECT_EQ(state.status, c.status) << c.text;
    EXPECT_EQ(state.config_string.str(), c.text);  // kept, also when corrupted
  }

  // No block at all: the text of the last case must be cleared, not kept.
  WriteFile(state.exe_path, kImage);
  EXPECT_FALSE(LoadConfig(state));
  EXPECT_EQ(state.status, kStatusNotConfigured);
  EXPECT_TRUE(state.config_string.empty());

  // A damaged length byte: read no further than the 137 positions.
  auto damaged = Storage("A Y B Y C KEEP 10");
  // The first stored byte is the length, which leaves 138 - 1 = 137 for text; 200 is therefore cut
  // to 137.
  damaged[0] = 200;
  WriteFile(state.exe_path, kImage);
  ASSERT_TRUE(AppendConfigBlock(state.exe_path, damaged.data(), kConfigDataSize));
  EXPECT_FALSE(LoadConfig(state));
  EXPECT_EQ(state.status, kStatusCorrupted);
  EXPECT_EQ(state.config_string.size(), 137u);
}

}  // namespace
}  // namespace norvel
