#include "platform/file.h"
#include "platform/line_sink.h"
#include "platform/text_writer.h"
#include "platform/file_replace.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "platform/fault_hook.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "support/fault_hook.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(TextWriter, WritesBytesWithCrLf) {
  TempDir dir;
  TextWriter out = TextWriter::Create(dir / "out");
  out.Write(std::string_view("a\tb\0\xe9", 5));
  out.EndLine();
  std::string big(100000, 'q');
  out.Write(big);
  out.EndLine();
  out.Close();
  EXPECT_EQ(ReadFile(dir / "out"), std::string("a\tb\0\xe9\r\n", 7) + big + "\r\n");
}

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

// A sink that notes the size of every drain.
class DrainLog : public LineSink {
 public:
  std::string text;
  std::vector<std::size_t> drains;

 protected:
  void Drain(std::string_view bytes) override {
    text.append(bytes);
    drains.push_back(bytes.size());
  }
};

TEST(LineSink, DrainsWholePagesWhileLinesComeAndTheRestAtTheEnd) {
  DrainLog sink;
  std::string want;
  sink.Write("header\r\n");
  want += "header\r\n";
  for (int i = 0; want.size() < 3 * LineSink::kChunk + 12345; ++i) {
    // Lines of many lengths, claimed with room to spare as the converter does.
    std::string line(static_cast<std::size_t>(i * 37 % 700), static_cast<char>('a' + i % 26));
    char* to = sink.Claim(line.size() + 64);
    std::memcpy(to, line.data(), line.size());
    std::memset(to + line.size(), '#', 64);  // written past the line, then dropped
    sink.Commit(line.size());
    want += line;
    if (i % 50 == 0) {
      std::string big(LineSink::kChunk + 999, 'W');  // larger than the buffer
      sink.Write(big);
      want += big;
    }
  }
  sink.Flush();
  EXPECT_EQ(sink.text, want);
  ASSERT_GE(sink.drains.size(), 3u);
  // Every drain but the last ends on a page boundary of the file.
  for (std::size_t i = 0; i + 1 < sink.drains.size(); ++i) {
    EXPECT_EQ(sink.drains[i] % LineSink::kPage, 0u) << "drain " << i;
  }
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

// The failing step is a write to the temporary file; the line names the
// user's file, which keeps its old bytes.
TEST(ReplaceFile, AFailureNamesTheTargetAndKeepsIt) {
  TempDir dir;
  WriteFile(dir / "target", "old");
  std::string line;
  {
    testing::ScopedFaultHook hook(
        [](IoOp op, std::string_view) { return op == IoOp::kWrite ? ENOSPC : 0; });
    try {
      ReplaceFile(dir / "target", [](File& f) { f.WriteAll("new", 3); });
      ADD_FAILURE() << "no stop";
    } catch (const IoFailure& failure) {
      line = PlainErrorLine(failure);
    }
  }
  EXPECT_EQ(line, "norvel: cannot replace '" + dir / "target" + "': No space left on device");
  EXPECT_EQ(ReadFile(dir / "target"), "old");
  EXPECT_EQ(testing::FileCount(dir.path()), 1);
}

// Until the rename the new file has no name (where the file system makes
// unnamed files), so nothing of it can be left behind; the check before
// the dialog makes one and takes it away again.
TEST(ReplaceFile, TheNewFileHasNoNameUntilItIsInPlace) {
  TempDir dir;
  WriteFile(dir / "target", "old");
  int names_while_filled = 0;
  ReplaceFile(dir / "target", [&](File& f) {
    f.WriteAll("new", 3);
    names_while_filled = testing::FileCount(dir.path());
  });
  EXPECT_EQ(names_while_filled, 1);
  EXPECT_EQ(ReadFile(dir / "target"), "new");
  CheckReplaceable(dir / "target");
  EXPECT_EQ(testing::FileCount(dir.path()), 1);
  EXPECT_EQ(ReadFile(dir / "target"), "new");
}

// Every replace flushes the new file before the rename and the folder
// after it. A failing flush of the file stops the run with nothing
// changed; one of the folder is told although the new file is in place.
TEST(Replace, FlushesTheFileBeforeTheRenameAndTheFolderAfter) {
  struct Case {
    const char* what;
    bool rename;  // RENAME's rename, else COPY's replace
    bool folder;  // the folder's flush fails, else the file's
  } cases[] = {{"RENAME, the index", true, false},
               {"RENAME, the folder", true, true},
               {"COPY, the new file", false, false},
               {"COPY, the folder", false, true}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string input = dir / "in";
    const std::string index = dir / "index";
    WriteFile(input, "old");
    WriteFile(index, "new");
    int number = 0;
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        bool file = path == index || path.find(".norvel-") != std::string_view::npos;
        return op == IoOp::kSync && (c.folder ? path == dir.path() : file) ? EIO : 0;
      });
      try {
        c.rename ? RenameFile(index, input) : CopyFile(index, input);
      } catch (const IoFailure& failure) {
        number = failure.number;
      }
    }
    EXPECT_EQ(number, 101) << c.what;
    EXPECT_EQ(ReadFile(input), c.folder ? "new" : "old") << c.what;
    EXPECT_EQ(testing::FileCount(dir.path()), c.folder && c.rename ? 1 : 2) << c.what;
  }
}

// An attribute that the new file cannot be given refuses the replace:
// access denied, the old file as it was, nothing left.
TEST(ReplaceFile, WhatCannotBeKeptRefusesTheReplace) {
  TempDir dir;
  const std::string target = dir / "target";
  WriteFile(target, "old");
  const bool attributes = ::setxattr(target.c_str(), "user.origin", "kept", 4, 0) == 0;
  for (IoOp refused : {IoOp::kAttributes, IoOp::kChmod}) {
    if (refused == IoOp::kAttributes && !attributes) {
      std::printf("skipped: no user attributes on this file system\n");
      continue;
    }
    std::string line;
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        return op == refused && path.find(".norvel-") != std::string_view::npos ? EPERM : 0;
      });
      for (bool check_first : {true, false}) {
        try {
          check_first ? CheckReplaceable(target)
                      : ReplaceFile(target, [](File& f) { f.WriteAll("new", 3); });
          ADD_FAILURE() << "no stop";
        } catch (const IoFailure& failure) {
          EXPECT_EQ(failure.number, 5);
          line = PlainErrorLine(failure);
        }
        EXPECT_EQ(line, "norvel: cannot replace '" + target + "': Operation not permitted");
      }
    }
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(testing::FileCount(dir.path()), 1);
  }
}

// One rule for the folder of a name, for "/x" above all.
TEST(FolderOf, OneRuleForEveryName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* prefix;
  };
  for (const Case& c : {Case{"x", ".", ""}, Case{"/x", "/", "/"}, Case{"a/x", "a", "a/"},
                        Case{"/a/b/x", "/a/b", "/a/b/"}, Case{"./x", ".", "./"}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FolderPrefixOf(c.path), c.prefix) << c.path;
  }
}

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
  EXPECT_FALSE(FileExists(std::string("plain\0x", 7)));
  // Asked, not opened: see SharedFiles.AFifoInputIsOpenedOnce.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(FileExists(dir / "fifo"));
  EXPECT_TRUE(FileExists("/dev/null"));
  {
    testing::ScopedFaultHook hook(
        [](IoOp op, std::string_view) { return op == IoOp::kOpen ? EACCES : 0; });
    EXPECT_FALSE(FileExists(dir / "plain"));  // a fault at the open is a false, never a stop
  }
  EXPECT_EQ(ReadFile(dir / "plain"), "x");
}

// Inside the kernel where it can; where it says it cannot, through the
// buffer, with the same bytes. Any other failure stops the run.
TEST(CopyFile, ThroughTheKernelOrABufferWhereItCannot) {
  TempDir dir;
  const std::size_t sizes[] = {0, 1, File::kCopyBuffer, File::kCopyBuffer + 1,
                               3 * File::kCopyBuffer + 7};
  for (int refusal : {0, ENOSYS, EXDEV, EINVAL, EOPNOTSUPP}) {
    for (std::size_t size : sizes) {
      std::string bytes(size, 'x');
      for (std::size_t i = 0; i < size; i += 4093) bytes[i] = static_cast<char>('a' + i % 26);
      WriteFile(dir / "src", bytes);
      bool refused = false;
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        if (op != IoOp::kWrite || path.find(".norvel-") == std::string_view::npos || refused) {
          return 0;
        }
        refused = true;
        return refusal;
      });
      CopyFile(dir / "src", dir / "dst");
      EXPECT_TRUE(ReadFile(dir / "dst") == bytes) << refusal << " " << size;
    }
  }
  testing::ScopedFaultHook hook([](IoOp op, std::string_view path) {
    return op == IoOp::kWrite && path.find(".norvel-") != std::string_view::npos ? EIO : 0;
  });
  EXPECT_THROW(CopyFile(dir / "src", dir / "dst"), IoFailure);
  EXPECT_EQ(testing::FileCount(dir.path()), 2);
}

TEST(CopyFile, ExactBlocksAndEmptySource) {
  TempDir dir;
  for (std::size_t size : {0u, 2048u, 4096u, 1u}) {
    std::string bytes(size, 'x');
    WriteFile(dir / "src", bytes);
    CopyFile(dir / "src", dir / "dst");
    EXPECT_EQ(ReadFile(dir / "dst"), bytes) << size;
  }
}

}  // namespace
}  // namespace norvel
