#include "platform/files/checked_steps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/file_replace.h"
#include "support/fault_hook.h"
#include "support/other_writer.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::Exists;
using testing::FileCount;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// An editor's save: a new file renamed over the input, as every editor
// that writes safely does.
void Save(const TempDir& dir, const std::string& text) {
  WriteFile(dir / "edited", text);
  ASSERT_EQ(std::rename((dir / "edited").c_str(), (dir / "IN").c_str()), 0);
}

// The input's name is saved over at one of the steps, held there by the
// fault hook: before the step that takes the input out of its name, the
// step sees it; after, the save is the newer file and wins.
TEST(CheckedSteps, AnEditorsSaveAtAnyStepIsKept) {
  using Kind = StepOutcome::Kind;
  struct Case {
    const char* what;
    const char* disposition;
    IoOp op;        // the save comes when this step is asked for ...
    bool on_index;  // ... on the index's name, else the input's
    int answer;     // what the hook answers there (EINVAL: no exchange here)
    bool twice;     // a second save at the look that follows
    Kind outcome;
    const char* in;  // what the input's name holds afterwards
  } cases[] = {
      {"DELETE, before the move aside", "DELETE", IoOp::kErase, false, 0, false, Kind::kKept,
       "saved"},
      {"RENAME, before the index moves", "RENAME", IoOp::kRename, true, 0, false, Kind::kKept,
       "saved"},
      {"RENAME, before the exchange", "RENAME", IoOp::kExchange, false, 0, false, Kind::kKept,
       "saved"},
      {"COPY, before the exchange", "COPY", IoOp::kExchange, false, 0, false, Kind::kKept, "saved"},
      {"COPY, after the exchange", "COPY", IoOp::kExamine, false, 0, false, Kind::kDone, "saved"},
      {"RENAME, no exchange here", "RENAME", IoOp::kExchange, false, EINVAL, false, Kind::kKept,
       "saved"},
      {"COPY, no exchange here", "COPY", IoOp::kExchange, false, EINVAL, false, Kind::kKept,
       "saved"},
      {"DELETE, the name taken again", "DELETE", IoOp::kErase, false, 0, true, Kind::kAside,
       "again"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "IN", "input");
    WriteFile(dir / "IDX", "index");
    const ExpectedFile input{dir / "IN", *NameSnapshot(dir / "IN")};
    const ExpectedFile index{dir / "IDX", *NameSnapshot(dir / "IDX")};
    const std::string at = c.on_index ? index.path : input.path;
    bool saved = false;
    StepOutcome outcome;
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        if (saved && c.twice && op == IoOp::kExamine) {
          Save(dir, "again");
          return 0;
        }
        if (saved || op != c.op || path != at) return 0;
        saved = true;
        Save(dir, "saved");
        return c.answer;
      });
      const std::string disposition = c.disposition;
      if (disposition == "DELETE") outcome = RemoveExpected(input);
      if (disposition == "RENAME") outcome = MoveOver(index, input);
      if (disposition == "COPY") outcome = CopyOver(index, input);
    }
    EXPECT_TRUE(saved) << c.what;
    EXPECT_EQ(outcome.kind, c.outcome) << c.what;
    EXPECT_EQ(ReadFile(dir / "IN"), c.in) << c.what;
    const bool renamed = std::string(c.disposition) == "RENAME" && outcome.kind == Kind::kDone;
    EXPECT_EQ(Exists(dir / "IDX") ? ReadFile(dir / "IDX") : "", renamed ? "" : "index") << c.what;
    // Nothing hidden is left, but the save that lost its name to another.
    EXPECT_EQ(FileCount(dir.path()), c.twice ? 3 : 2) << c.what;
    if (c.twice) {
      EXPECT_TRUE(IsHiddenName(outcome.aside)) << outcome.aside;
      EXPECT_EQ(ReadFile(outcome.aside), "saved");
    }
  }
}

// Where two names cannot trade their files, the replace still happens:
// the target compared once more, right before a plain rename.
TEST(CheckedSteps, WithoutTheExchangeTheReplaceStillHappens) {
  for (bool rename : {true, false}) {
    TempDir dir;
    WriteFile(dir / "IN", "input");
    WriteFile(dir / "IDX", "index");
    const ExpectedFile input{dir / "IN", *NameSnapshot(dir / "IN")};
    const ExpectedFile index{dir / "IDX", *NameSnapshot(dir / "IDX")};
    StepOutcome outcome;
    {
      testing::ScopedFaultHook hook(
          [](IoOp op, std::string_view) { return op == IoOp::kExchange ? EINVAL : 0; });
      outcome = rename ? MoveOver(index, input) : CopyOver(index, input);
    }
    EXPECT_EQ(outcome.kind, StepOutcome::kDone) << rename;
    EXPECT_EQ(ReadFile(dir / "IN"), "index") << rename;
    EXPECT_EQ(FileCount(dir.path()), rename ? 1 : 2) << rename;
  }
}

// Where the file system has no RENAME_NOREPLACE, the move aside takes a
// hidden name found free, and a file goes back by a second name (link),
// which never replaces either.
TEST(CheckedSteps, WithoutNoReplaceNothingIsReplacedEither) {
  for (bool saved : {false, true}) {
    TempDir dir;
    WriteFile(dir / "IN", "input");
    const ExpectedFile input{dir / "IN", *NameSnapshot(dir / "IN")};
    StepOutcome outcome;
    {
      bool moved = false;  // the first move aside, and every put back, refused
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        if (op == IoOp::kErase && path == input.path && !moved) {
          moved = true;
          if (saved) Save(dir, "saved");
          return EINVAL;
        }
        return op == IoOp::kRename && path == input.path ? EINVAL : 0;
      });
      outcome = RemoveExpected(input);
    }
    EXPECT_EQ(outcome.kind, saved ? StepOutcome::kKept : StepOutcome::kDone) << saved;
    EXPECT_EQ(Exists(dir / "IN") ? ReadFile(dir / "IN") : "", saved ? "saved" : "") << saved;
    EXPECT_EQ(FileCount(dir.path()), saved ? 1 : 0) << saved;
  }
}

// A file that is gone, or that the look cannot see, is never removed.
TEST(CheckedSteps, WhatCannotBeSeenStays) {
  TempDir dir;
  WriteFile(dir / "IN", "input");
  const ExpectedFile input{dir / "IN", *NameSnapshot(dir / "IN")};
  {
    testing::ScopedFaultHook hook(
        [](IoOp op, std::string_view) { return op == IoOp::kExamine ? EIO : 0; });
    EXPECT_EQ(RemoveExpected(input).kind, StepOutcome::kKept);
  }
  EXPECT_EQ(ReadFile(dir / "IN"), "input");
  EXPECT_EQ(FileCount(dir.path()), 1);
  ASSERT_EQ(std::remove((dir / "IN").c_str()), 0);
  EXPECT_EQ(RemoveExpected(input).why, Found::kGone);
}

// A program that has the input open for writing, since before the step or
// from a moment during it, may write in place whenever it likes, its times
// put back: no look sees that. The lease does, and the input stays.
TEST(CheckedSteps, AWriterOfTheInputKeepsIt) {
  struct Case {
    const char* disposition;
    bool during;        // the writer opens at the step, else before it
    IoOp op;            // the step the writer comes at
    const char* saved;  // what it writes: as long as the input, or longer
  } cases[] = {
      {"DELETE", false, IoOp::kErase, "INPUT"},    {"RENAME", false, IoOp::kExchange, "INPUT"},
      {"COPY", false, IoOp::kExchange, "INPUT!"},  {"DELETE", true, IoOp::kErase, "INPUT"},
      {"RENAME", true, IoOp::kExchange, "INPUT!"}, {"COPY", true, IoOp::kExchange, "INPUT"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (!testing::LeasesHere(dir)) GTEST_SKIP() << "no leases on this file system for this user";
    WriteFile(dir / "IN", "input");
    WriteFile(dir / "IDX", "index");
    File held = File::OpenRead(dir / "IN");  // as the run holds its input
    const ExpectedFile input{dir / "IN", *NameSnapshot(dir / "IN"), std::nullopt, true, held.fd()};
    const ExpectedFile index{dir / "IDX", *NameSnapshot(dir / "IDX")};
    const std::string what = std::string(c.disposition) + (c.during ? " during" : " before");
    int writer = c.during ? -1 : ::open(input.path.c_str(), O_WRONLY | O_CLOEXEC);
    bool came = false;
    StepOutcome outcome;
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        if (c.during && !came && op == c.op && path == input.path) {
          came = true;
          // Without waiting: the open is refused while the lease breaks.
          writer = ::open(input.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          EXPECT_EQ(writer, -1) << what;
          EXPECT_EQ(errno, EWOULDBLOCK) << what;
        }
        return 0;
      });
      const std::string disposition = c.disposition;
      if (disposition == "DELETE") outcome = RemoveExpected(input);
      if (disposition == "RENAME") outcome = MoveOver(index, input);
      if (disposition == "COPY") outcome = CopyOver(index, input);
    }
    EXPECT_EQ(outcome.kind, StepOutcome::kKept) << what;
    EXPECT_EQ(outcome.why, Found::kOpenForWriting) << what;
    EXPECT_EQ(outcome.path, input.path) << what;
    if (writer < 0) writer = ::open(input.path.c_str(), O_WRONLY | O_CLOEXEC);  // at once now
    ASSERT_GE(writer, 0) << what;
    EXPECT_TRUE(testing::WriteInPlace(writer, c.saved)) << what;
    ::close(writer);
    EXPECT_EQ(ReadFile(dir / "IN"), c.saved) << what;
    EXPECT_EQ(ReadFile(dir / "IDX"), "index") << what;
    EXPECT_EQ(FileCount(dir.path()), 2) << what;
  }
}

// Where no lease is granted (another user's file, a file system without
// leases), the looks alone decide, as before: a write with its time put
// back before the step shows in the change time.
TEST(CheckedSteps, WithoutALeaseTheLooksStillDecide) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    TempDir dir;
    WriteFile(dir / "IN", "input");
    WriteFile(dir / "IDX", "index");
    File held = File::OpenRead(dir / "IN");
    const ExpectedFile input{dir / "IN", *NameSnapshot(dir / "IN"), std::nullopt, true, held.fd()};
    const ExpectedFile index{dir / "IDX", *NameSnapshot(dir / "IDX")};
    {
      const int writer = ::open(input.path.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_TRUE(testing::WriteInPlace(writer, "INPUT"));
      ::close(writer);
    }
    StepOutcome outcome;
    bool asked = false;
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view) {
        asked = asked || op == IoOp::kLease;
        return op == IoOp::kLease ? EINVAL : 0;
      });
      const std::string d = disposition;
      if (d == "DELETE") outcome = RemoveExpected(input);
      if (d == "RENAME") outcome = MoveOver(index, input);
      if (d == "COPY") outcome = CopyOver(index, input);
    }
    // COPY's look before its copy sees it already.
    EXPECT_EQ(asked, std::string(disposition) != "COPY") << disposition;
    EXPECT_EQ(outcome.kind, StepOutcome::kKept) << disposition;
    EXPECT_EQ(outcome.why, Found::kChanged) << disposition;
    EXPECT_EQ(ReadFile(dir / "IN"), "INPUT") << disposition;
  }
}

}  // namespace
}  // namespace norvel
