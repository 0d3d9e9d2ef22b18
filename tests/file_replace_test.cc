#include "platform/files/file_replace.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/checked_steps.h"
#include "platform/files/file.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "support/fault_hook.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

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

// The file as it is now, which a step expects to find still.
ExpectedFile AsItIs(const std::string& path) { return {path, *NameSnapshot(path)}; }

// Every replace flushes the new file before the rename and the folder
// after it: the executable's rewrite and COPY's copy. A failing flush of
// the file stops the run with nothing changed; one of the folder is told
// although the new file is in place.
TEST(ReplaceFile, FlushesTheFileBeforeTheRenameAndTheFolderAfter) {
  struct Case {
    const char* what;
    bool copy;    // COPY's copy of the index, else the rewrite
    bool folder;  // the folder's flush fails, else the new file's
  } cases[] = {{"the rewrite, the new file", false, false},
               {"the rewrite, the folder", false, true},
               {"COPY, the new file", true, false},
               {"COPY, the folder", true, true}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string input = dir / "in";
    const std::string index = dir / "index";
    WriteFile(input, "old");
    WriteFile(index, "new");
    int number = 0;
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        return op == IoOp::kSync && (c.folder ? path == dir.path() : IsHiddenName(path)) ? EIO : 0;
      });
      try {
        if (c.copy) {
          CopyOver(AsItIs(index), AsItIs(input));
        } else {
          ReplaceFile(input, [](File& f) { f.WriteAll("new", 3); });
        }
      } catch (const IoFailure& failure) {
        number = failure.number;
      }
    }
    EXPECT_EQ(number, 101) << c.what;
    EXPECT_EQ(ReadFile(input), c.folder ? "new" : "old") << c.what;
    EXPECT_EQ(testing::FileCount(dir.path()), 2) << c.what;
  }
}

// What the new file cannot be given refuses the replace: access denied,
// the old file as it was, nothing left.
void RefusedWhenNotKept(const std::string& target, const std::string& folder, IoOp refused) {
  std::string line;
  {
    testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
      return op == refused && IsHiddenName(path) ? EPERM : 0;
    });
    for (bool check_first : {true, false}) {
      try {
        check_first ? CheckReplaceable(target)
                    : static_cast<void>(ReplaceFile(target, [](File& f) { f.WriteAll("new", 3); }));
        ADD_FAILURE() << "no stop";
      } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.number, 5);
        line = PlainErrorLine(failure);
      }
      EXPECT_EQ(line, "norvel: cannot replace '" + target + "': Operation not permitted");
    }
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(testing::FileCount(folder), 1);
}

TEST(ReplaceFile, WhatCannotBeKeptRefusesTheReplace) {
  TempDir dir;
  const std::string target = dir / "target";
  WriteFile(target, "old");
  RefusedWhenNotKept(target, dir.path(), IoOp::kChmod);
}

TEST(ReplaceFile, AnAttributeThatCannotBeKeptRefusesTheReplace) {
  TempDir dir;
  const std::string target = dir / "target";
  WriteFile(target, "old");
  if (::setxattr(target.c_str(), "user.origin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system";
  }
  RefusedWhenNotKept(target, dir.path(), IoOp::kAttributes);
}

// No room on disk for the new file: the check before any work says so,
// as the write's error, and leaves nothing taken.
TEST(ReplaceFile, NoRoomForTheNewFileIsToldByTheCheck) {
  TempDir dir;
  const std::string target = dir / "target";
  WriteFile(target, "old");
  bool asked = false;
  std::string line;
  {
    testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
      if (op != IoOp::kWrite || !IsHiddenName(path)) return 0;
      asked = true;
      return ENOSPC;
    });
    try {
      CheckReplaceable(target, 150);
      ADD_FAILURE() << "no stop";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.number, 101);
      line = PlainErrorLine(failure);
    }
  }
  EXPECT_TRUE(asked);
  EXPECT_EQ(line, "norvel: cannot replace '" + target + "': No space left on device");
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(testing::FileCount(dir.path()), 1);
}

// COPY's copy: inside the kernel where it can; where it says it cannot,
// through the buffer, with the same bytes. Any other failure stops the run.
TEST(CopyOver, ThroughTheKernelOrABufferWhereItCannot) {
  TempDir dir;
  const std::size_t sizes[] = {0, 1, File::kCopyBuffer, File::kCopyBuffer + 1,
                               3 * File::kCopyBuffer + 7};
  for (int refusal : {0, ENOSYS, EXDEV, EINVAL, EOPNOTSUPP}) {
    for (std::size_t size : sizes) {
      std::string bytes(size, 'x');
      for (std::size_t i = 0; i < size; i += 4093) bytes[i] = static_cast<char>('a' + i % 26);
      WriteFile(dir / "src", bytes);
      WriteFile(dir / "dst", "old");
      bool refused = false;
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        if (op != IoOp::kWrite || !IsHiddenName(path) || refused) {
          return 0;
        }
        refused = true;
        return refusal;
      });
      EXPECT_EQ(CopyOver(AsItIs(dir / "src"), AsItIs(dir / "dst")).kind, StepOutcome::kDone);
      EXPECT_TRUE(ReadFile(dir / "dst") == bytes) << refusal << " " << size;
    }
  }
  WriteFile(dir / "dst", "old");
  testing::ScopedFaultHook hook([](IoOp op, std::string_view path) {
    return op == IoOp::kWrite && IsHiddenName(path) ? EIO : 0;
  });
  EXPECT_THROW(CopyOver(AsItIs(dir / "src"), AsItIs(dir / "dst")), IoFailure);
  EXPECT_EQ(ReadFile(dir / "dst"), "old");
  EXPECT_EQ(testing::FileCount(dir.path()), 2);
}

TEST(CopyOver, ExactBlocksAndEmptySource) {
  TempDir dir;
  for (std::size_t size : {0u, 2048u, 4096u, 1u}) {
    std::string bytes(size, 'x');
    WriteFile(dir / "src", bytes);
    WriteFile(dir / "dst", "old");
    EXPECT_EQ(CopyOver(AsItIs(dir / "src"), AsItIs(dir / "dst")).kind, StepOutcome::kDone);
    EXPECT_EQ(ReadFile(dir / "dst"), bytes) << size;
  }
}

}  // namespace
}  // namespace norvel
