#include "platform/files/checked_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/signals_held.h"
#include "platform/files/system_path.h"

namespace norvel {
namespace {

using Kind = StepOutcome::Kind;

// The look that decides, at a hidden name that nothing else reaches. A
// look that fails finds nothing to remove.
bool Examine(const std::string& hidden, const ExpectedFile& expected) {
  struct stat st;
  if (Attempt(IoOp::kExamine, expected.path, [&] { return ::lstat(hidden.c_str(), &st); }) != 0) {
    return false;
  }
  return StillExpected(expected, SnapshotOf(st));
}

// A file taken out of `name` that is not the one expected goes back there,
// unless a third file took the name meanwhile.
StepOutcome Back(const std::string& hidden, const std::string& name, const std::string& path) {
  if (PutBack(hidden, name)) return {Kind::kChanged, path, {}};
  return {Kind::kAside, path, hidden};
}

// Where two names cannot trade their files: the target is compared once
// more, right before the rename that replaces it.
StepOutcome RenameOverIfStill(const std::string& hidden, const std::string& target,
                              const ExpectedFile& old) {
  std::optional<FileSnapshot> now = NameSnapshot(target);
  if (!now) return {Kind::kRemoved, old.path, {}};
  if (!Unchanged(old.then, *now) || !StillExpected(old, *now)) {
    return {Kind::kChanged, old.path, {}};
  }
  if (Attempt(IoOp::kRename, hidden, [&] { return ::rename(hidden.c_str(), target.c_str()); }) !=
      0) {
    StopOnName(IoOp::kRename, hidden, errno, old.path);
  }
  return {Kind::kDone, old.path, {}};
}

}  // namespace

bool StillExpected(const ExpectedFile& expected, const FileSnapshot& now) {
  const FileSnapshot& then = expected.then;
  return now.id.regular && SameFile(then.id, now.id) &&
         now.size == expected.bytes.value_or(then.size) &&
         now.modified.tv_sec == then.modified.tv_sec &&
         now.modified.tv_nsec == then.modified.tv_nsec;
}

StepOutcome RemoveExpected(const ExpectedFile& old, const std::function<void()>& gone) {
  const std::string name = SystemPath(IoOp::kErase, old.path);
  SignalsHeld held;
  std::string hidden;
  const int e = MoveAside(IoOp::kErase, old.path, name, FolderPrefixOf(name), &hidden);
  if (e == ENOENT) return {Kind::kRemoved, old.path, {}};
  if (e != 0) StopOnName(IoOp::kErase, old.path, e);
  if (!Examine(hidden, old)) return Back(hidden, name, old.path);
  if (Attempt(IoOp::kErase, hidden, [&] { return ::unlink(hidden.c_str()); }) != 0) {
    const int failed = errno;
    PutBack(hidden, name);
    IoErrorStop(IoOp::kErase, old.path, failed);
  }
  if (gone) gone();
  return {Kind::kDone, old.path, {}};
}

StepOutcome SwapIn(const std::string& hidden, const ExpectedFile& old) {
  const std::string target = SystemPath(IoOp::kRename, old.path);
  const int e = ExchangeNames(old.path, hidden, target);
  if (e == kCannotExchange) return RenameOverIfStill(hidden, target, old);
  if (e == ENOENT) return {Kind::kRemoved, old.path, {}};
  if (e != 0) StopOnName(IoOp::kRename, hidden, e, old.path);
  // The new file has the name; `hidden` holds what had it.
  if (!Examine(hidden, old)) {
    if (ExchangeNames(old.path, hidden, target) != 0) return {Kind::kAside, old.path, hidden};
    return {Kind::kChanged, old.path, {}};
  }
  if (Attempt(IoOp::kErase, hidden, [&] { return ::unlink(hidden.c_str()); }) != 0) {
    const int failed = errno;
    ExchangeNames(old.path, hidden, target);
    IoErrorStop(IoOp::kErase, old.path, failed);
  }
  return {Kind::kDone, old.path, {}};
}

StepOutcome MoveOver(const ExpectedFile& from, const ExpectedFile& to,
                     const std::function<void()>& in_place) {
  const std::string source = SystemPath(IoOp::kRename, from.path);
  const std::string target = SystemPath(IoOp::kRename, to.path);
  StepOutcome outcome;
  {
    SignalsHeld held;
    // The file that moves takes a hidden name beside the target first:
    // there it is looked at, and from there it trades places.
    std::string hidden;
    const int e = MoveAside(IoOp::kRename, from.path, source, FolderPrefixOf(target), &hidden);
    if (e == ENOENT) return {Kind::kRemoved, from.path, {}};
    if (e != 0) StopOnName(IoOp::kRename, from.path, e, to.path);
    if (!Examine(hidden, from)) return Back(hidden, source, from.path);
    try {
      outcome = SwapIn(hidden, to);
    } catch (IoFailure& failure) {
      PutBack(hidden, source);
      failure = IoFailure{failure.number, IoOp::kRename, from.path, failure.sys_errno, to.path};
      throw;
    }
    if (outcome.kind == Kind::kChanged || outcome.kind == Kind::kRemoved) {
      if (!PutBack(hidden, source)) return {Kind::kAside, from.path, hidden};
      return outcome;
    }
    if (outcome.kind == Kind::kAside) return outcome;
    if (in_place) in_place();
  }
  SyncFolderOf(to.path);
  if (FolderOf(source) != FolderOf(target)) SyncFolderOf(from.path);
  return outcome;
}

}  // namespace norvel
