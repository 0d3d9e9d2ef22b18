/*
 * Tests the settings block at the end of the program's own file: an 11-byte marker, 138 bytes of
 * settings and one end byte, 150 in all. Each test works on a file in its own temporary folder.
 * Append has to come first, since read and rewrite need a block to be there, while append refuses
 * a file that already has one.
 */
#include "config/config_block.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "config/config_string.h"
#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "support/config_block_present.h"
#include "platform/files/file_names.h"
#include "support/config_image.h"
#include "support/fault_hook.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::ConfigBlockPresent;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::kImage;
using testing::Storage;

// The bytes expected behind the image; with full settings 11 + 138 + 1 = 150. The marker is a line
// feed and ten characters, hence the length 11.
std::string Block(const std::string& data, char end = '\x1a') {
  return std::string("\x0aPCkS SMODF", 11) + data + end;
}

TEST(ConfigBlock, AppendReadRewriteAndGuards) {
  TempDir dir;
  std::string exe = dir / "norvel";
  WriteFile(exe, kImage);
  auto first = Storage("A Y B Y C KEEP 10");
  std::array<std::uint8_t, kConfigDataSize> buffer{};

  // With no block yet, read and rewrite answer false, and the comparison with the image shows that
  // the refused rewrite wrote nothing.
  EXPECT_FALSE(ConfigBlockPresent(exe, kConfigDataSize));
  EXPECT_FALSE(ReadConfigBlock(exe, buffer.data(), kConfigDataSize));
  EXPECT_FALSE(RewriteConfigBlock(exe, first.data(), kConfigDataSize));
  EXPECT_EQ(ReadFile(exe), kImage);

  ASSERT_TRUE(AppendConfigBlock(exe, first.data(), kConfigDataSize));
  std::string appended = ReadFile(exe);
  ASSERT_EQ(appended.size(), kImage.size() + 150);
  EXPECT_EQ(appended.substr(0, kImage.size()), kImage);
  EXPECT_EQ(appended.substr(kImage.size()),
            Block(std::string(reinterpret_cast<const char*>(first.data()), first.size())));

  EXPECT_TRUE(ConfigBlockPresent(exe, kConfigDataSize));
  EXPECT_FALSE(AppendConfigBlock(exe, first.data(), kConfigDataSize));  // never a second block
  EXPECT_EQ(ReadFile(exe), appended);

  // Filled with a value other than zero, so that a zero byte the read failed to deliver shows up
  // in the comparison.
  buffer.fill(0xEE);
  ASSERT_TRUE(ReadConfigBlock(exe, buffer.data(), kConfigDataSize));
  EXPECT_EQ(buffer, first);  // all 138 bytes, zeros beyond the length included

  auto second = Storage("/in N <NONE> Y /out DELETE 255");
  ASSERT_TRUE(RewriteConfigBlock(exe, second.data(), kConfigDataSize));
  std::string rewritten = ReadFile(exe);
  // The new text is longer (30 characters against 17), yet the size stays: the block has a fixed
  // length and is replaced, not added to.
  ASSERT_EQ(rewritten.size(), appended.size());
  EXPECT_EQ(rewritten.substr(kImage.size()),
            Block(std::string(reinterpret_cast<const char*>(second.data()), second.size())));
}

TEST(ConfigBlock, OnlyTheExactMarkerAtTheVeryEndCounts) {
  TempDir dir;
  std::string exe = dir / "norvel";
  std::string data(138, '\0');
  struct Case {
    std::string tail;
    bool present;
  } cases[] = {
      {Block(data), true},
      {Block(data, 'x'), true},  // the end byte is never tested
      {"\x09" + Block(data).substr(1), false},
      {Block(data).substr(0, 1) + "PCKS SMODF" + Block(data).substr(11), false},
      {Block(data) + "extra", false},  // bytes behind a block hide it
      {"short", false},                // a file smaller than a block
  };
  for (const auto& c : cases) {
    // Only "short", 5 bytes, is under 150 and is written without the image, which would add to its
    // size. The other tails stand behind the image, as a real block does.
    WriteFile(exe, c.tail.size() < 150 ? c.tail : kImage + c.tail);
    EXPECT_EQ(ConfigBlockPresent(exe, kConfigDataSize), c.present) << c.tail.substr(0, 11);
  }
}

TEST(ConfigBlock, ReplacingKeepsModeAndLosesNothingOnFailure) {
  TempDir dir;
  std::string exe = dir / "norvel";
  WriteFile(exe, kImage);
  ::chmod(exe.c_str(), 0751);
  auto storage = Storage("A Y B Y C KEEP 10");
  ASSERT_TRUE(AppendConfigBlock(exe, storage.data(), kConfigDataSize));
  struct stat st;
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  // The mask keeps the permission and set-id bits and drops the file type, which st_mode holds as
  // well.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  std::string before = ReadFile(exe);

  // A full disk while the new file is written, and a folder that refuses
  // the new file: both stop with the mapped number, the executable stays
  // byte for byte, and no temporary file is left behind.
  struct Case {
    IoOp op;
    // The error the hook reports and the number IoFailure must carry for it: ENOSPC and EIO give
    // 101, EACCES gives 5 at the create and at the rename alike.
    int sys_errno, number;
  } cases[] = {{IoOp::kWrite, ENOSPC, 101},
               {IoOp::kCreate, EACCES, 5},
               {IoOp::kSync, EIO, 101},
               {IoOp::kRename, EACCES, 5}};
  for (const auto& c : cases) {
    {
      // Fails the chosen step for the hidden temporary name only; 0 lets other calls go ahead. The
      // hook ends with the inner block, before the file is read again.
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        bool temp = IsHiddenName(path);
        return op == c.op && temp ? c.sys_errno : 0;
      });
      try {
        RewriteConfigBlock(exe, Storage("X Y Y Y Y KEEP 1").data(), kConfigDataSize);
        ADD_FAILURE() << "no stop";
      } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.number, c.number);
      }
    }
    EXPECT_EQ(ReadFile(exe), before);
    EXPECT_EQ(testing::FileCount(dir.path()), 1);
  }
}

}  // namespace
}  // namespace norvel
