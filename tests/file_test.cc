#include "platform/files/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/text_writer.h"
#include "support/fault_hook.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(Files, CheckedOperationsStopWithTheMappedNumber) {
  TempDir dir;
  auto number_of = [](auto&& operation) {
    try {
      operation();
    } catch (const IoFailure& failure) {
      return failure.number;
    }
    return 0;
  };
  EXPECT_EQ(number_of([&] { File::OpenRead(dir / "missing"); }), 2);
  EXPECT_EQ(number_of([&] { File::Create(dir / "no/such/folder"); }), 3);  // path not found
  EXPECT_EQ(number_of([&] { File::Create(dir / "missing/"); }), 5);
  EXPECT_EQ(number_of([&] { File::OpenRead(std::string("a\0b", 3)); }), 2);
  EXPECT_EQ(number_of([&] {
              TextWriter out = TextWriter::Create("/dev/full");
              out.Write("x");
              out.Close();
            }),
            101);
  EXPECT_EQ(number_of([&] { EraseFile(dir / "missing"); }), 2);

  // A fault injected at the file layer: the disk fills up on the write.
  testing::ScopedFaultHook hook(
      [](IoOp op, std::string_view) { return op == IoOp::kWrite ? ENOSPC : 0; });
  EXPECT_EQ(number_of([&] {
              TextWriter out = TextWriter::Create(dir / "full");
              out.Write("x");
              out.Close();
            }),
            101);
}

TEST(File, TruncateCutsAFileWithBytesAndLeavesAnEmptyOne) {
  TempDir dir;
  WriteFile(dir / "full", "old bytes");
  WriteFile(dir / "empty", "");
  for (const char* name : {"full", "empty"}) {
    bool created = true;
    File file = File::OpenForWriting(dir / name, &created);
    file.Truncate();
    file.Close();
    EXPECT_EQ(ReadFile(dir / name), "") << name;
  }
}

TEST(FileId, OpenForWritingTellsTheFileBeforeAnyByteIsLost) {
  TempDir dir;
  WriteFile(dir / "a", "kept");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_hard_link(dir / "a", dir / "hard");
  std::filesystem::create_symlink(dir / "a", dir / "soft");
  bool created = true;
  const FileId a = File::OpenForWriting(dir / "a", &created).Id();
  EXPECT_FALSE(created);
  EXPECT_TRUE(a.regular);
  for (const std::string& name : {dir / "hard", dir / "soft", dir.path() + "/sub/../a"}) {
    EXPECT_TRUE(SameFile(File::OpenForWriting(name, &created).Id(), a)) << name;
  }
  EXPECT_EQ(ReadFile(dir / "a"), "kept");  // opened, never emptied

  // Two dangling links to one missing file: the first open makes it, the
  // second reaches the same file.
  std::filesystem::create_symlink(dir / "target.txt", dir / "l1");
  std::filesystem::create_symlink(dir / "target.txt", dir / "l2");
  File l1 = File::OpenForWriting(dir / "l1", &created);
  EXPECT_FALSE(created);  // the name was there: a link
  EXPECT_TRUE(SameFile(File::OpenForWriting(dir / "l2", &created).Id(), l1.Id()));

  File fresh = File::OpenForWriting(dir / "new", &created);
  EXPECT_TRUE(created);
  EXPECT_FALSE(SameFile(fresh.Id(), a));

  // The name itself: a link is not the file it points to.
  ASSERT_TRUE(NameId(dir / "soft").has_value());
  EXPECT_FALSE(NameId(dir / "soft")->regular);
  EXPECT_TRUE(SameFile(*NameId(dir / "hard"), a));
  EXPECT_FALSE(NameId(dir / "missing").has_value());
  EXPECT_FALSE(File::OpenForWriting("/dev/null", &created).Id().regular);
  File device = File::OpenForWriting("/dev/null", &created);
  device.Truncate();  // nothing to cut, and no error
}

// A run's lock lasts while any descriptor of the open file that took it
// is open; another open of the file cannot take one meanwhile.
TEST(File, ALockIsHeldUntilEveryDuplicateIsClosed) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  File first = File::OpenRead(dir / "f");
  File held = first.Duplicate();
  EXPECT_TRUE(held.TryLock());
  first.Close();
  File second = File::OpenRead(dir / "f");
  EXPECT_FALSE(second.TryLock());
  held.Close();
  EXPECT_TRUE(second.TryLock());
}

// A counted copy takes exactly that many bytes from where the source
// stands, inside the kernel or through the buffer; a source that ends
// before is a read error.
TEST(Files, ACountedCopyTakesExactlyItsBytes) {
  TempDir dir;
  std::string bytes(3 * File::kCopyBuffer + 7, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 4093) bytes[i] = static_cast<char>('a' + i % 26);
  WriteFile(dir / "src", bytes);
  const off_t count = static_cast<off_t>(File::kCopyBuffer) + 3;
  for (int refusal : {0, EXDEV}) {
    File source = File::OpenRead(dir / "src");
    source.Seek(5);
    File target = File::Create(dir / "dst");
    {
      // Where the kernel cannot copy, it says so at the first step.
      bool refused = false;
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view) {
        if (op != IoOp::kWrite || refused) return 0;
        refused = true;
        return refusal;
      });
      target.CopyRestOf(source, count);
    }
    target.Close();
    EXPECT_TRUE(ReadFile(dir / "dst") == bytes.substr(5, static_cast<std::size_t>(count)))
        << refusal;
  }
  File source = File::OpenRead(dir / "src");
  File target = File::Create(dir / "dst");
  try {
    target.CopyRestOf(source, static_cast<off_t>(bytes.size()) + 1);
    ADD_FAILURE() << "no stop";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.number, 100);
  }
}

}  // namespace
}  // namespace norvel
