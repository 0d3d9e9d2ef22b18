/*
 * Works on directory entries, never on file contents: erasing, renaming, and splitting paths to
 * find the folder concerned. A file is moved to a hidden name by MoveAside and returned by
 * PutBack, while ExchangeNames swaps two names in one step. Those three hand failures back to the
 * caller, whereas EraseFile and SyncFolderOf stop the run.
 */
#include "platform/files/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file.h"
#include "platform/files/system_path.h"

namespace norvel {

void EraseFile(std::string_view path) {
  std::string name = SystemPath(IoOp::kErase, path);
  Checked(IoOp::kErase, path, [&] { return ::unlink(name.c_str()); });
}

bool IsHiddenName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // rfind with position 0 is a starts-with test on the last part alone: "dir/.norvel-x" is hidden,
  // ".norvel-d/x" is not.
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1).rfind(kHiddenPrefix, 0) == 0;
}

// `prefix` is put in front unchanged, so it must be empty or end in a slash. Nothing here checks
// that the name is free; the caller has to.
std::string HiddenNameIn(std::string_view prefix) {
  static unsigned long counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The counter makes calls within one clock tick differ, the process id separates runs at the
  // same moment.
  unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) ^
                         (static_cast<unsigned long long>(::getpid()) << 20) ^ (++counter * 7919);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = std::string(prefix) + std::string(kHiddenPrefix);
  // Base 62, lowest digit first: x = 63 gives "BBAAAA".
  for (int i = 0; i < 6; ++i, x /= 62) name += kLetters[x % 62];
  return name;
}

namespace {

// A flag the file system does not know, or a kernel without the call.
bool Refused(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

// Gives 0 or the errno of the failure; only an interrupted call is repeated.
int RenameWith(IoOp op, std::string_view told, const std::string& from, const std::string& to,
               unsigned flags) {
  for (;;) {
    if (Attempt(op, told, [&] {
          return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
        }) == 0) {
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int ExchangeNames(std::string_view told, const std::string& a, const std::string& b) {
  const int e = RenameWith(IoOp::kExchange, told, a, b, RENAME_EXCHANGE);
  return Refused(e) ? kCannotExchange : e;
}

int MoveAside(IoOp op, std::string_view told, const std::string& from, std::string_view prefix,
              std::string* hidden) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenNameIn(prefix);
    int e = RenameWith(op, told, from, name, RENAME_NOREPLACE);
    // Without the flag, a plain rename onto a fresh hidden name of our own.
    if (Refused(e)) {
      struct stat st;
      // lstat, so that a dangling link also counts as a name already taken.
      if (::lstat(name.c_str(), &st) == 0) continue;
      e = RenameWith(op, told, from, name, 0);
    }
    // Taken in the meantime: the next round draws another name, up to 100 times.
    if (e == EEXIST) continue;
    if (e == 0) *hidden = name;
    return e;
  }
  return EEXIST;
}

// On false, `name` was not replaced; EEXIST from the rename means another file has it by now.
bool PutBack(const std::string& hidden, const std::string& name) {
  int e = RenameWith(IoOp::kRename, name, hidden, name, RENAME_NOREPLACE);
  // A second name never replaces a file either; then the hidden one goes.
  if (Refused(e) && ::link(hidden.c_str(), name.c_str()) == 0) {
    ::unlink(hidden.c_str());
    return true;
  }
  return e == 0;
}

std::string FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string FolderPrefixOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NameReached(std::string_view path) {
  const std::string name(path);
  struct stat st;
  // A name that is no link comes back as given, even a relative one, while a resolved link comes
  // back absolute.
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string reached = real;
  std::free(real);
  return reached;
}

void SyncFolderOf(std::string_view path) {
  const std::string folder = FolderOf(SystemPath(IoOp::kSync, path));
  File dir = File::OpenFolder(folder, IoOp::kSync);
  dir.Sync();
  dir.Close();
}

}  // namespace norvel
