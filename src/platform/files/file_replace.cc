#include "platform/files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/cleanup.h"
#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/replace_checks.h"
#include "platform/files/signals_held.h"
#include "platform/files/system_path.h"

namespace norvel {
namespace {

// The hidden name of the new file while it has one, for the cleanup:
// plain data, since a signal handler reads it.
char g_temp_path[PATH_MAX];
volatile std::sig_atomic_t g_temp_pending = 0;

// Unlinks the temporary file's name, if it has one. Async-signal-safe.
void RemovePendingTempFile() {
  if (g_temp_pending != 0) {
    ::unlink(g_temp_path);
    g_temp_pending = 0;
  }
}

void ForgetTheHiddenName() { g_temp_pending = 0; }

// The new file that takes a target's place. Where the file system allows
// it has no name until it is whole and flushed, so that nothing of it is
// left whatever ends the run, SIGKILL and power cuts included; elsewhere
// it has a hidden name beside the target from the start.
struct Staged {
  File file;           // its path: the hidden name, or its pattern while there is none
  std::string name;    // the hidden name on disk, or empty
  std::string prefix;  // the target's folder as a prefix of names ("" or "dir/")
};

// A file system without unnamed files says so in one of these ways.
bool NoUnnamedFiles(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// An unnamed file gets its name through /proc; without it, a named one.
bool CanNameUnnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

File CreateNamed(const std::string& pattern, std::string& name) {
  if (pattern.size() >= sizeof g_temp_path) IoErrorStop(IoOp::kCreate, pattern, ENAMETOOLONG);
  SignalsHeld held;
  std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
  int fd = Checked(IoOp::kCreate, pattern, [&] { return ::mkostemp(g_temp_path, O_CLOEXEC); });
  g_temp_pending = 1;
  name = g_temp_path;
  return File::FromDescriptor(fd, name);
}

Staged Stage(std::string_view target) {
  AddCleanup(RemovePendingTempFile);
  Staged staged;
  staged.prefix = FolderPrefixOf(SystemPath(IoOp::kCreate, target));
  const std::string pattern = staged.prefix + std::string(kHiddenPrefix) + "XXXXXX";
  File unnamed = File::CreateUnnamed(FolderOf(target), pattern);
  if (!unnamed.is_open() && !NoUnnamedFiles(errno)) IoErrorStop(IoOp::kCreate, pattern, errno);
  if (unnamed.is_open() && CanNameUnnamed()) {
    staged.file = std::move(unnamed);
    return staged;
  }
  staged.file = CreateNamed(pattern, staged.name);
  return staged;
}

// Gives the unnamed file a hidden name beside the target; signals are held.
void NameUnnamed(Staged& staged) {
  char from[64];
  std::snprintf(from, sizeof from, "/proc/self/fd/%d", staged.file.fd());
  for (int attempt = 0;; ++attempt) {
    const std::string name = HiddenNameIn(staged.prefix);
    if (name.size() >= sizeof g_temp_path) IoErrorStop(IoOp::kCreate, name, ENAMETOOLONG);
    std::memcpy(g_temp_path, name.c_str(), name.size() + 1);
    g_temp_pending = 1;
    if (Attempt(IoOp::kRename, staged.file.path(), [&] {
          return ::linkat(AT_FDCWD, from, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        }) == 0) {
      staged.name = name;
      return;
    }
    const int e = errno;
    ForgetTheHiddenName();
    if (e != EEXIST || attempt == 100) IoErrorStop(IoOp::kRename, staged.file.path(), e);
  }
}

// Flushed, named and put in the target's place with no signal in between:
// only a SIGKILL in the moment between the two can leave the hidden name.
// With `old`, by the exchange that checks what comes out; a file that is
// not `old` gets its name back and the new file its hidden name.
StepOutcome PutInPlace(Staged& staged, std::string_view target, const ExpectedFile* old) {
  staged.file.Sync();
  const std::string to = SystemPath(IoOp::kRename, target);
  SignalsHeld held;
  if (staged.name.empty()) NameUnnamed(staged);
  StepOutcome outcome{StepOutcome::kDone, std::string(target), {}};
  if (old != nullptr) {
    outcome = SwapIn(staged.name, *old);
  } else if (Attempt(IoOp::kRename, staged.name,
                     [&] { return ::rename(staged.name.c_str(), to.c_str()); }) != 0) {
    IoErrorStop(IoOp::kRename, staged.name, errno, target);
  }
  // Aside, the hidden name holds another's file: it is not ours to remove.
  if (outcome.kind == StepOutcome::kDone || outcome.kind == StepOutcome::kAside) {
    ForgetTheHiddenName();
    staged.name.clear();
  }
  return outcome;
}

// Takes the new file away: an unnamed one goes with its descriptor; a
// named one only while its name is still that file.
void Discard(Staged& staged) {
  if (!staged.name.empty()) {
    SignalsHeld held;
    struct stat st;
    if (::fstat(staged.file.fd(), &st) == 0) RemoveIfStill(staged.name, IdOf(st));
    ForgetTheHiddenName();
    staged.name.clear();
  }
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
void GiveCreationMode(Staged& staged) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  Checked(IoOp::kChmod, staged.file.path(),
          [&] { return ::fchmod(staged.file.fd(), 0666 & ~mask); });
}

// Everything a replacement needs before its bytes: what the target keeps,
// and a new file beside it that may take it all.
struct Prepared {
  std::optional<FileAttributes> kept;  // none: no file of that name yet
  Staged staged;
};

Prepared Prepare(std::string_view target) {
  Prepared prepared{ExamineTarget(target), {}};
  prepared.staged = Stage(target);
  return prepared;
}

}  // namespace

namespace {

StepOutcome Replace(std::string_view target, const std::function<void(File&)>& fill,
                    const std::function<void()>& in_place, const ExpectedFile* old) {
  try {
    Prepared prepared = Prepare(target);
    Staged& staged = prepared.staged;
    StepOutcome outcome;
    try {
      fill(staged.file);
      // After the bytes: a write may clear set-id bits and capabilities.
      if (prepared.kept) {
        GiveAttributes(staged.file, *prepared.kept);
      } else {
        GiveCreationMode(staged);
      }
      outcome = PutInPlace(staged, target, old);
    } catch (...) {
      Discard(staged);
      throw;
    }
    if (outcome.kind != StepOutcome::kDone) {
      Discard(staged);
      return outcome;
    }
    if (in_place) in_place();
    staged.file.Close();
    SyncFolderOf(target);
    return outcome;
  } catch (IoFailure& failure) {
    NameTheTarget(failure, target, false);
    throw;
  }
}

}  // namespace

void ReplaceFile(std::string_view target, const std::function<void(File&)>& fill,
                 const std::function<void()>& in_place) {
  Replace(target, fill, in_place, nullptr);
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
    Prepared prepared = Prepare(path);
    try {
      if (prepared.kept) GiveAttributes(prepared.staged.file, *prepared.kept);
      // And the room for its bytes, freed again with the file.
      struct stat st;
      const off_t size = ::stat(name.c_str(), &st) == 0 ? st.st_size : 0;
      prepared.staged.file.Reserve(size + grows_by);
    } catch (...) {
      Discard(prepared.staged);
      throw;
    }
    Discard(prepared.staged);
  } catch (IoFailure& failure) {
    NameTheTarget(failure, path, true);
    throw;
  }
}

void CopyFile(std::string_view source, std::string_view target,
              const std::function<void()>& in_place) {
  File from = File::OpenRead(source);
  ReplaceFile(
      target, [&](File& to) { to.CopyRestOf(from); }, in_place);
  from.Close();
}

StepOutcome CopyOver(std::string_view source, const ExpectedFile& old,
                     const std::function<void()>& in_place) {
  File from = File::OpenRead(source);
  StepOutcome outcome = Replace(
      old.path, [&](File& to) { to.CopyRestOf(from); }, in_place, &old);
  from.Close();
  return outcome;
}

}  // namespace norvel
