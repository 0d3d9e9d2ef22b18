/*
 * Checks on a scratch folder which names FileExists accepts: files, a fifo and a device pass,
 * while missing, empty or folder names and a failing open give false.
 */
#include "platform/files/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/io_error.h"
#include "support/fault_hook.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FileExists, OpenableForReadingAndNoFolder) {
  TempDir dir;
  WriteFile(dir / "plain", "x");
  WriteFile(dir / "readonly", "x");
  ::chmod((dir / "readonly").c_str(), 0444);
  EXPECT_TRUE(FileExists(dir / "plain"));
  EXPECT_TRUE(FileExists(dir / "readonly"));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(""));
  // The explicit length 7 keeps the NUL and the x; built from the bare literal, the string would
  // end at "plain".
  EXPECT_FALSE(FileExists(std::string("plain\0x", 7)));
  // Asked, not opened: see SharedFiles.AFifoInputIsOpenedOnce.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // With no writer on the fifo, a blocking open for reading would hang here.
  EXPECT_TRUE(FileExists(dir / "fifo"));
  EXPECT_TRUE(FileExists("/dev/null"));
  {
    testing::ScopedFaultHook hook(
        [](IoOp op, std::string_view) { return op == IoOp::kOpen ? EACCES : 0; });
    EXPECT_FALSE(FileExists(dir / "plain"));  // a fault at the open is a false, never a stop
  }
  EXPECT_EQ(ReadFile(dir / "plain"), "x");
}

}  // namespace
}  // namespace norvel
