#include "platform/files/checked_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/read_lease.h"
#include "platform/files/signals_held.h"
#include "platform/files/system_path.h"

namespace norvel {
namespace {

using Kind = StepOutcome::Kind;

StepOutcome Kept(Found why, const std::string& path) { return {Kind::kKept, why, path, {}}; }

// The look that decides, at a hidden name that nothing else reaches, and
// the lease that answers for the time since the look before. A look that
// fails finds nothing to remove.
Found Examine(const std::string& hidden, const ExpectedFile& expected, const ReadLease* lease) {
  struct stat st;
  if (Attempt(IoOp::kExamine, expected.path, [&] { return ::lstat(hidden.c_str(), &st); }) != 0) {
    return Found::kOther;
  }
  if (lease != nullptr && lease->Broken()) return Found::kOpenForWriting;
  return Compare(expected.then, expected.bytes, SnapshotOf(st), Moment::kAfterTheStep);
}

// A file taken out of `name` that is not the one expected goes back there,
// unless a third file took the name meanwhile.
StepOutcome Back(const std::string& hidden, const std::string& name, const std::string& path,
                 Found why) {
  if (PutBack(hidden, name)) return Kept(why, path);
  return {Kind::kAside, why, path, hidden};
}

// The first of `files` that is not as this run left it; kSame when none.
Found FirstNotThere(const std::vector<ExpectedFile>& files, std::string* path) {
  for (const ExpectedFile& file : files) {
    if (const Found found = LookAt(file); found != Found::kSame) {
      *path = file.path;
      return found;
    }
  }
  return Found::kSame;
}

// Where two names cannot trade their files: the target is compared once
// more, right before the rename that replaces it.
StepOutcome RenameOverIfStill(const std::string& hidden, const std::string& target,
                              const ExpectedFile& old, const ReadLease* lease) {
  if (const Found found = LookAt(old, lease); found != Found::kSame) return Kept(found, old.path);
  if (Attempt(IoOp::kRename, hidden, [&] { return ::rename(hidden.c_str(), target.c_str()); }) !=
      0) {
    StopOnName(IoOp::kRename, hidden, errno, old.path);
  }
  return {Kind::kDone, Found::kSame, old.path, {}};
}

}  // namespace

Found LookAt(const ExpectedFile& expected, const ReadLease* lease) {
  const bool writable = !expected.users || MayWrite(expected.path);
  const Found found =
      Compare(expected.then, expected.bytes,
              expected.through_links ? PathSnapshot(expected.path) : NameSnapshot(expected.path),
              Moment::kBeforeTheStep);
  if (found != Found::kSame) return found;
  if (lease != nullptr && (lease->state() == ReadLease::kOpenForWriting || lease->Broken())) {
    return Found::kOpenForWriting;
  }
  // As rm asks before removing a write-protected file.
  return writable ? Found::kSame : Found::kWriteProtected;
}

StepOutcome RemoveExpected(const ExpectedFile& old, const std::vector<ExpectedFile>& beside,
                           const std::function<void()>& gone) {
  const std::string name = SystemPath(IoOp::kErase, old.path);
  const ReadLease lease(old.held, old.path);
  if (const Found found = LookAt(old, &lease); found != Found::kSame) return Kept(found, old.path);
  std::string told;
  if (const Found found = FirstNotThere(beside, &told); found != Found::kSame) {
    return Kept(found, told);
  }
  SignalsHeld held;
  std::string hidden;
  const int e = MoveAside(IoOp::kErase, old.path, name, FolderPrefixOf(name), &hidden);
  if (e == ENOENT) return Kept(Found::kGone, old.path);
  if (e != 0) StopOnName(IoOp::kErase, old.path, e);
  if (const Found found = Examine(hidden, old, &lease); found != Found::kSame) {
    return Back(hidden, name, old.path, found);
  }
  // What takes its place must still be there, as this run left it, or
  // the file would go with its lines lost.
  if (const Found found = FirstNotThere(beside, &told); found != Found::kSame) {
    if (PutBack(hidden, name)) return Kept(found, told);
    return {Kind::kAside, Found::kOther, old.path, hidden};
  }
  if (Attempt(IoOp::kErase, hidden, [&] { return ::unlink(hidden.c_str()); }) != 0) {
    const int failed = errno;
    PutBack(hidden, name);
    IoErrorStop(IoOp::kErase, old.path, failed);
  }
  if (gone) gone();
  return {Kind::kDone, Found::kSame, old.path, {}};
}

StepOutcome SwapIn(const std::string& hidden, const ExpectedFile& old, const ReadLease* lease) {
  const std::string target = SystemPath(IoOp::kRename, old.path);
  const int e = ExchangeNames(old.path, hidden, target);
  if (e == kCannotExchange) return RenameOverIfStill(hidden, target, old, lease);
  if (e == ENOENT) return Kept(Found::kGone, old.path);
  if (e != 0) StopOnName(IoOp::kRename, hidden, e, old.path);
  // The new file has the name; `hidden` holds what had it.
  if (const Found found = Examine(hidden, old, lease); found != Found::kSame) {
    if (ExchangeNames(old.path, hidden, target) != 0)
      return {Kind::kAside, found, old.path, hidden};
    return Kept(found, old.path);
  }
  if (Attempt(IoOp::kErase, hidden, [&] { return ::unlink(hidden.c_str()); }) != 0) {
    const int failed = errno;
    ExchangeNames(old.path, hidden, target);
    IoErrorStop(IoOp::kErase, old.path, failed);
  }
  return {Kind::kDone, Found::kSame, old.path, {}};
}

StepOutcome MoveOver(const ExpectedFile& from, const ExpectedFile& to,
                     const std::function<void()>& in_place) {
  const std::string source = SystemPath(IoOp::kRename, from.path);
  const std::string target = SystemPath(IoOp::kRename, to.path);
  StepOutcome outcome;
  {
    const ReadLease lease(to.held, to.path);
    if (const Found found = LookAt(to, &lease); found != Found::kSame) return Kept(found, to.path);
    if (const Found found = LookAt(from); found != Found::kSame) return Kept(found, from.path);
    SignalsHeld held;
    // The file that moves takes a hidden name beside the target first:
    // there it is looked at, and from there it trades places.
    std::string hidden;
    const int e = MoveAside(IoOp::kRename, from.path, source, FolderPrefixOf(target), &hidden);
    if (e == ENOENT) return Kept(Found::kGone, from.path);
    if (e != 0) StopOnName(IoOp::kRename, from.path, e, to.path);
    if (const Found found = Examine(hidden, from, nullptr); found != Found::kSame) {
      return Back(hidden, source, from.path, found);
    }
    try {
      outcome = SwapIn(hidden, to, &lease);
    } catch (IoFailure& failure) {
      PutBack(hidden, source);
      failure = IoFailure{failure.number, IoOp::kRename, from.path, failure.sys_errno, to.path};
      throw;
    }
    if (outcome.kind == Kind::kKept) {
      if (!PutBack(hidden, source)) return {Kind::kAside, Found::kOther, from.path, hidden};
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
