#include "platform/files/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/base/cleanup.h"
#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/signals_held.h"
#include "platform/files/system_path.h"

namespace norvel {
namespace {

// The hidden name of the new file while it has one, for the cleanup:
// plain data, since a signal handler reads it.
char g_hidden_path[PATH_MAX];
volatile std::sig_atomic_t g_hidden_pending = 0;

// Unlinks the new file's hidden name, if it has one. Async-signal-safe.
void RemovePendingHiddenName() {
  if (g_hidden_pending != 0) {
    ::unlink(g_hidden_path);
    g_hidden_pending = 0;
  }
}

// Noted before the name exists, signals held: the cleanup must know every
// name that exists.
void NoteHiddenName(const std::string& name) {
  if (name.size() >= sizeof g_hidden_path) IoErrorStop(IoOp::kCreate, name, ENAMETOOLONG);
  std::memcpy(g_hidden_path, name.c_str(), name.size() + 1);
  g_hidden_pending = 1;
}

void ForgetTheHiddenName() { g_hidden_pending = 0; }

// A file system without unnamed files says so in one of these ways.
bool NoUnnamedFiles(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// An unnamed file gets its name through /proc; without it, a named one.
bool CanNameUnnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

StagedFile::StagedFile(std::string_view target) {
  AddCleanup(RemovePendingHiddenName);
  prefix_ = FolderPrefixOf(SystemPath(IoOp::kCreate, target));
  const std::string pattern = prefix_ + std::string(kHiddenPrefix) + "XXXXXX";
  file_ = File::CreateUnnamed(FolderOf(target), pattern);
  if (!file_.is_open() && !NoUnnamedFiles(errno)) IoErrorStop(IoOp::kCreate, pattern, errno);
  if (file_.is_open() && CanNameUnnamed()) return;
  file_.Close();
  SignalsHeld held;
  NoteHiddenName(pattern);
  const int fd =
      Attempt(IoOp::kCreate, pattern, [&] { return ::mkostemp(g_hidden_path, O_CLOEXEC); });
  if (fd < 0) {
    const int e = errno;
    ForgetTheHiddenName();
    IoErrorStop(IoOp::kCreate, pattern, e);
  }
  name_ = g_hidden_path;
  file_ = File::FromDescriptor(fd, name_);
}

StagedFile::~StagedFile() {
  if (name_.empty()) return;  // an unnamed file goes with its descriptor
  SignalsHeld held;
  struct stat st;
  if (::fstat(file_.fd(), &st) == 0) RemoveIfStill(name_, IdOf(st));
  ForgetTheHiddenName();
}

const std::string& StagedFile::Name() {
  if (!name_.empty()) return name_;
  char from[64];
  std::snprintf(from, sizeof from, "/proc/self/fd/%d", file_.fd());
  for (int attempt = 0;; ++attempt) {
    const std::string name = HiddenNameIn(prefix_);
    NoteHiddenName(name);
    if (Attempt(IoOp::kRename, file_.path(), [&] {
          return ::linkat(AT_FDCWD, from, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        }) == 0) {
      name_ = name;
      return name_;
    }
    const int e = errno;
    ForgetTheHiddenName();
    if (e != EEXIST || attempt == 100) IoErrorStop(IoOp::kRename, file_.path(), e);
  }
}

void StagedFile::LeaveTheName() {
  ForgetTheHiddenName();
  name_.clear();
}

}  // namespace norvel
