/*
 * Asks the system what a name or a descriptor stands for and judges whether a file is still the
 * one seen earlier. Identity, snapshot and link-count queries go through StatName, which follows a
 * link or looks at the name itself, and a failure becomes nullopt or 0 instead of stopping the
 * run. Compare makes no system call: the caller takes one snapshot early and another later and
 * passes both.
 */
#include "platform/files/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/system_path.h"

namespace norvel {

namespace {

// What the system says of a name, a link followed or not; nullopt when
// nothing has the name (a NUL in it included).
std::optional<struct stat> StatName(std::string_view path, bool follow) {
  const std::optional<std::string> name = SystemName(path);
  if (!name) return std::nullopt;
  struct stat st;
  if ((follow ? ::stat(name->c_str(), &st) : ::lstat(name->c_str(), &st)) != 0) return std::nullopt;
  return st;
}

}  // namespace

std::optional<FileId> NameId(std::string_view path) {
  std::optional<struct stat> st = StatName(path, false);
  return st ? std::optional<FileId>(IdOf(*st)) : std::nullopt;
}

std::optional<FileId> PathId(std::string_view path) {
  std::optional<struct stat> st = StatName(path, true);
  return st ? std::optional<FileId>(IdOf(*st)) : std::nullopt;
}

std::optional<FileSnapshot> NameSnapshot(std::string_view path) {
  std::optional<struct stat> st = StatName(path, false);
  return st ? std::optional<FileSnapshot>(SnapshotOf(*st)) : std::nullopt;
}

std::optional<FileSnapshot> PathSnapshot(std::string_view path) {
  std::optional<struct stat> st = StatName(path, true);
  return st ? std::optional<FileSnapshot>(SnapshotOf(*st)) : std::nullopt;
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Found Compare(const FileSnapshot& then, std::optional<off_t> bytes,
              const std::optional<FileSnapshot>& now, Moment moment) {
  // Asked before `now`, so a name that held a device or FIFO gives kNotRegular even when it has
  // since gone.
  if (!then.id.regular) return Found::kNotRegular;
  if (!now) return Found::kGone;
  if (!now->id.regular || !SameFile(then.id, now->id)) return Found::kOther;
  // `bytes` overrides the old size: with then.size 100 and bytes 40, a file of 40 bytes passes and
  // one of 100 is kChanged. Times must be equal, so an older modification time counts as a change
  // too.
  if (now->size != bytes.value_or(then.size) || !SameTime(now->modified, then.modified)) {
    return Found::kChanged;
  }
  if (moment == Moment::kBeforeTheStep && !SameTime(now->changed, then.changed)) {
    return Found::kChanged;
  }
  return Found::kSame;
}

std::optional<FileId> DescriptorId(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return IdOf(st);
}

unsigned long NameCount(std::string_view path) {
  std::optional<struct stat> st = StatName(path, true);
  return st ? static_cast<unsigned long>(st->st_nlink) : 0;
}

bool MayWrite(std::string_view path) {
  const std::optional<std::string> name = SystemName(path);
  // Flags of 0 ask for the real user and group, where the AT_EACCESS in FileExists asks for the
  // effective ones; the two differ in a set-user-id program.
  return name && ::faccessat(AT_FDCWD, name->c_str(), W_OK, 0) == 0;
}

bool FileExists(std::string_view name) {
  const std::optional<std::string> system_name = SystemName(name);
  if (name.empty() || !system_name) return false;
  if (InjectedFault(IoOp::kOpen, name) != 0) return false;
  const std::string& path = *system_name;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // A FIFO or a device is asked, not opened.
  if (!S_ISREG(st.st_mode)) return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  // O_NONBLOCK: should a FIFO take the name meanwhile, the test must not
  // wait for its writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void RemoveIfStill(std::string_view name, const FileId& id) {
  std::optional<FileId> now = NameId(name);
  // NameId does not follow links, so a symbolic link that now has the name has an inode of its own
  // and is left alone.
  if (now && SameFile(*now, id)) ::unlink(std::string(name).c_str());
}

}  // namespace norvel
