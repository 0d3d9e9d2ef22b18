#include "platform/files/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/fault_hook.h"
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

// The one comparison every look makes: each field of the identity that
// differs is found, and the change time only before the step, whose own
// rename sets it.
TEST(Compare, EachFieldOfTheIdentityCounts) {
  FileSnapshot then;
  then.id = {1, 2, true, false};
  then.size = 7;
  then.modified = {100, 5};
  then.changed = {200, 6};
  struct Case {
    const char* what;
    std::function<void(FileSnapshot&)> change;
    Found before, after;  // what the look finds before and after the step
  } cases[] = {
      {"the same", [](FileSnapshot&) {}, Found::kSame, Found::kSame},
      {"another device", [](FileSnapshot& s) { s.id.device = 9; }, Found::kOther, Found::kOther},
      {"another inode", [](FileSnapshot& s) { s.id.inode = 9; }, Found::kOther, Found::kOther},
      {"no plain file", [](FileSnapshot& s) { s.id.regular = false; }, Found::kOther,
       Found::kOther},
      {"another size", [](FileSnapshot& s) { s.size = 8; }, Found::kChanged, Found::kChanged},
      {"written later", [](FileSnapshot& s) { s.modified.tv_sec = 101; }, Found::kChanged,
       Found::kChanged},
      {"written a nanosecond later", [](FileSnapshot& s) { s.modified.tv_nsec = 6; },
       Found::kChanged, Found::kChanged},
      // A write whose modification time was put back, or a chmod.
      {"changed, its time put back", [](FileSnapshot& s) { s.changed.tv_nsec = 7; },
       Found::kChanged, Found::kSame},
      {"changed a second later", [](FileSnapshot& s) { s.changed.tv_sec = 201; }, Found::kChanged,
       Found::kSame},
  };
  for (const auto& c : cases) {
    FileSnapshot now = then;
    c.change(now);
    EXPECT_EQ(Compare(then, std::nullopt, now, Moment::kBeforeTheStep), c.before) << c.what;
    EXPECT_EQ(Compare(then, std::nullopt, now, Moment::kAfterTheStep), c.after) << c.what;
  }
  EXPECT_EQ(Compare(then, std::nullopt, std::nullopt, Moment::kBeforeTheStep), Found::kGone);
  // What this run wrote decides the size, where it is given.
  EXPECT_EQ(Compare(then, 6, then, Moment::kAfterTheStep), Found::kChanged);
  EXPECT_EQ(Compare(then, 7, then, Moment::kBeforeTheStep), Found::kSame);
  FileSnapshot fifo = then;
  fifo.id.regular = false;
  EXPECT_EQ(Compare(fifo, std::nullopt, fifo, Moment::kBeforeTheStep), Found::kNotRegular);
  EXPECT_EQ(Compare(fifo, std::nullopt, std::nullopt, Moment::kBeforeTheStep), Found::kNotRegular);
}

// The snapshot of a name holds what the comparison asks: a write in place
// whose modification time is put back still shows, in the change time.
TEST(Compare, AWriteWithItsTimePutBackShows) {
  TempDir dir;
  WriteFile(dir / "f", "input");
  const FileSnapshot then = *NameSnapshot(dir / "f");
  struct stat st;
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  WriteFile(dir / "f", "INPUT");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  EXPECT_EQ(Compare(then, std::nullopt, NameSnapshot(dir / "f"), Moment::kBeforeTheStep),
            Found::kChanged);
  EXPECT_EQ(Compare(then, std::nullopt, PathSnapshot(dir / "f"), Moment::kBeforeTheStep),
            Found::kChanged);
}

}  // namespace
}  // namespace norvel
