#include "platform/files/checked_steps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/file_replace.h"
#include "support/fault_hook.h"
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
      {"COPY, before the exchange", "COPY", IoOp::kExchange, false, 0, false, Kind::kKept,
       "saved"},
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

}  // namespace
}  // namespace norvel
