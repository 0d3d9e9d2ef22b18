#include "platform/files/file_replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/read_lease.h"
#include "platform/files/signals_held.h"
#include "platform/files/staged_file.h"
#include "platform/files/system_path.h"

namespace norvel {
namespace {

// Append-only or immutable: neither a rename over the file nor a change of
// names in the folder is allowed, not even to root.
bool Frozen(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;  // no such flags here
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// "\040" and the like, as the kernel writes blanks and others in a path.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Whether the system's list of mounts has `path` as a mount point.
bool ListedAsMount(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string wanted = real;
  std::free(real);
  std::FILE* list = std::fopen("/proc/self/mountinfo", "re");
  if (list == nullptr) return false;
  bool found = false;
  char id[32], parent[32], device[64], root[4096], point[4096];
  while (!found && std::fscanf(list, "%31s %31s %63s %4095s %4095s%*[^\n]", id, parent, device,
                               root, point) == 5) {
    found = Unescaped(point) == wanted;
  }
  std::fclose(list);
  return found;
}

// A file mounted over a name (mount --bind) cannot be renamed over.
bool MountPoint(int file_fd, int folder_fd, const std::string& path) {
  struct statx file, folder;
  if (::statx(file_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &file) != 0 ||
      ::statx(folder_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0) {
    return ListedAsMount(path);
  }
  // The mount decides where it is told: a file that an overlay shows from
  // a lower layer reports that layer's device, and is no mount of its own.
  if ((file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0) {
    return file.stx_mnt_id != folder.stx_mnt_id;
  }
  if (file.stx_dev_major != folder.stx_dev_major || file.stx_dev_minor != folder.stx_dev_minor) {
    return true;
  }
  return ListedAsMount(path);  // a kernel that does not tell the mount
}

// The attributes the replacement must keep, or nullopt when nothing has
// the name yet. Stops the run (access denied, or busy) where the system
// would refuse the new file the name at the end: an append-only or
// immutable file or folder, or a file that is a mount point of its own
// (bind-mounted over a name).
std::optional<FileAttributes> ExamineTarget(std::string_view target) {
  const std::string name = SystemPath(IoOp::kReplace, target);
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  // Looked at, not read: a FIFO that took the name meanwhile must not hold
  // the run at its open; the step that replaces tells it apart.
  File old = File::OpenReadNoWait(target);
  FileAttributes kept = AttributesOf(old);
  File folder = File::OpenFolder(FolderOf(name), IoOp::kReplace, target);
  if (Frozen(old.fd()) || Frozen(folder.fd())) IoErrorStop(IoOp::kReplace, target, EPERM);
  if (MountPoint(old.fd(), folder.fd(), name)) IoErrorStop(IoOp::kReplace, target, EBUSY);
  return kept;
}

// Flushed, named and put in the target's place with no signal in between:
// only a SIGKILL in the moment between the two can leave the hidden name.
// With `old`, the look that decides comes after every flush, under the
// lease, and the exchange checks what comes out; a file that is not `old`
// gets its name back and the new file its hidden name. Once the new file
// is in place, `in_place` tells so before a signal is let through.
StepOutcome PutInPlace(StagedFile& staged, std::string_view target, const ExpectedFile* old,
                       const std::function<void()>& before, const std::function<void()>& in_place) {
  staged.file().Sync();
  if (before) before();
  const std::string to = SystemPath(IoOp::kRename, target);
  const ReadLease lease(old != nullptr ? old->held : -1, target);
  if (old != nullptr) {
    if (const Found found = LookAt(*old, &lease); found != Found::kSame) {
      return {StepOutcome::kKept, found, old->path, {}};
    }
  }
  SignalsHeld held;
  const std::string& hidden = staged.Name();
  StepOutcome outcome{StepOutcome::kDone, Found::kSame, std::string(target), {}};
  if (old != nullptr) {
    outcome = SwapIn(hidden, *old, &lease);
  } else if (Attempt(IoOp::kRename, hidden, [&] { return ::rename(hidden.c_str(), to.c_str()); }) !=
             0) {
    IoErrorStop(IoOp::kRename, hidden, errno, target);
  }
  // Aside, the hidden name holds another's file: it is not ours to remove.
  if (outcome.kind == StepOutcome::kDone || outcome.kind == StepOutcome::kAside) {
    staged.LeaveTheName();
  }
  if (outcome.kind == StepOutcome::kDone && in_place) in_place();
  return outcome;
}

// The user knows the file being replaced, not the hidden name beside it.
void NameTheTarget(IoFailure& failure, std::string_view target, bool always) {
  if (always || IsHiddenName(failure.path)) {
    failure.path = std::string(target);
    failure.to.clear();
    failure.op = IoOp::kReplace;
  }
}

// A new file's bits where there was no old one: as a plain create gives.
void GiveCreationMode(File& file) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  Checked(IoOp::kChmod, file.path(), [&] { return ::fchmod(file.fd(), 0666 & ~mask); });
}

StepOutcome Replace(std::string_view target, const std::function<void(File&)>& fill,
                    const std::function<void()>& in_place, const ExpectedFile* old,
                    const std::function<void()>& before = {}) {
  try {
    const std::optional<FileAttributes> kept = ExamineTarget(target);
    StagedFile staged(target);
    fill(staged.file());
    // After the bytes: a write may clear set-id bits and capabilities.
    if (kept) {
      GiveAttributes(staged.file(), *kept);
    } else {
      GiveCreationMode(staged.file());
    }
    StepOutcome outcome = PutInPlace(staged, target, old, before, in_place);
    if (outcome.kind != StepOutcome::kDone) return outcome;
    staged.file().Close();
    SyncFolderOf(target);
    return outcome;
  } catch (IoFailure& failure) {
    NameTheTarget(failure, target, false);
    throw;
  }
}

}  // namespace

bool ReplaceFile(std::string_view target, const std::function<void(File&)>& fill,
                 const std::function<void()>& in_place, const ExpectedFile* old) {
  return Replace(target, fill, in_place, old).kind == StepOutcome::kDone;
}

void CheckReplaceable(std::string_view path, off_t grows_by) {
  std::string name = SystemPath(IoOp::kReplace, path);
  // Write-protected (chmod a-w) is how a user freezes the file. Asked for
  // the user the program runs as: a set-user-id copy is not its caller.
  if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    IoErrorStop(IoOp::kReplace, path, errno);
  }
  try {
    // The replacement itself, up to its bytes, then taken away: what the
    // system would refuse at the end is refused now.
    const std::optional<FileAttributes> kept = ExamineTarget(path);
    StagedFile staged(path);
    if (kept) GiveAttributes(staged.file(), *kept);
    // And the room for its bytes, freed again with the file.
    struct stat st;
    const off_t size = ::stat(name.c_str(), &st) == 0 ? st.st_size : 0;
    staged.file().Reserve(size + grows_by);
  } catch (IoFailure& failure) {
    NameTheTarget(failure, path, true);
    throw;
  }
}

StepOutcome CopyOver(const ExpectedFile& source, const ExpectedFile& old,
                     const std::function<void()>& in_place, const std::function<void()>& before) {
  // Nothing copied for nothing: the input is looked at before the copy as
  // well, though what decides is the look after its flushes.
  if (const Found found = LookAt(old); found != Found::kSame) {
    return {StepOutcome::kKept, found, old.path, {}};
  }
  // The open is the check: what is copied is what this descriptor reaches,
  // so a file that took the name after the last look is never copied.
  if (!NameSnapshot(source.path)) return {StepOutcome::kKept, Found::kGone, source.path, {}};
  File from = File::OpenReadNoWait(source.path);
  if (const Found found =
          Compare(source.then, source.bytes, from.Snapshot(), Moment::kBeforeTheStep);
      found != Found::kSame) {
    return {StepOutcome::kKept, found, source.path, {}};
  }
  StepOutcome outcome = Replace(
      old.path,
      // Exactly what was expected: bytes another program writes into the
      // source meanwhile are not copied (a file cut short is a read error).
      [&](File& to) { to.CopyRestOf(from, source.bytes.value_or(source.then.size)); }, in_place,
      &old, before);
  from.Close();
  return outcome;
}

}  // namespace norvel
