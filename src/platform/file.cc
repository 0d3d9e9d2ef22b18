/*
 * Wraps one owned file descriptor with checked reads, writes, locking and permission changes.
 * Calls that can fail first ask the fault hook in many cases, then make the system call and hand
 * its errno to IoErrorStop together with the path. The code after IoErrorStop relies on its not
 * returning. Reads and writes retry after EINTR, with CheckInterrupt before each attempt.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fault_hook.h"
#include "platform/io_error.h"
#include "platform/system_path.h"

namespace norvel {

struct stat File::StatOrStop() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) IoErrorStop(IoOp::kSize, path_, errno);
  return st;
}

File::~File() {
  // A close error is lost here; call Close first where it matters.
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // A descriptor of -1 means none is owned, so the destructor of the moved-from object closes
  // nothing.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

// May return fewer bytes than asked; for a non-zero n, 0 means the end of the file.
std::size_t File::ReadSome(void* buffer, std::size_t n) {
  CheckFault(IoOp::kRead, path_);
  for (;;) {
    CheckInterrupt();  // may end the run (Ctrl-C)
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) IoErrorStop(IoOp::kRead, path_, errno);
  }
}

void File::ReadExact(void* buffer, std::size_t n) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (n > 0) {
    std::size_t got = ReadSome(bytes, n);
    // Errno 0 marks a file that ended too early, as opposed to a read that failed.
    if (got == 0) IoErrorStop(IoOp::kRead, path_, 0);
    bytes += got;
    n -= got;
  }
}

void File::WriteAll(const void* buffer, std::size_t n) {
  CheckFault(IoOp::kWrite, path_);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (n > 0) {
    CheckInterrupt();  // may end the run (Ctrl-C)
    ssize_t put = ::write(fd_, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) IoErrorStop(IoOp::kWrite, path_, errno);
    // A zero count sets no errno and would repeat this loop forever, so it is reported as a full
    // device.
    if (put == 0) IoErrorStop(IoOp::kWrite, path_, ENOSPC);
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

void File::Seek(off_t position) {
  CheckFault(IoOp::kSeek, path_);
  if (::lseek(fd_, position, SEEK_SET) < 0) IoErrorStop(IoOp::kSeek, path_, errno);
}

off_t File::Size() {
  CheckFault(IoOp::kSize, path_);
  return StatOrStop().st_size;
}

FileId File::Id() { return IdOf(StatOrStop()); }

FileSnapshot File::Snapshot() { return SnapshotOf(StatOrStop()); }

bool File::TryLock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    // No locks here (ENOLCK, a file system without them): nothing to meet.
    if (errno != EINTR) return true;
  }
}

// Both descriptors share one file offset and one flock lock: a Seek or read through either moves
// the other, and closing just one keeps the lock.
File File::Duplicate() {
  CheckFault(IoOp::kOpen, path_);
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) IoErrorStop(IoOp::kOpen, path_, errno);
  return File(fd, path_);
}

FilePermissions File::Permissions() {
  const struct stat st = StatOrStop();
  return FilePermissions{st.st_mode & 07777, st.st_uid, st.st_gid};
}

void File::SetPermissions(const FilePermissions& permissions) {
  const struct stat st = StatOrStop();
  // Asked only when it changes something: giving a file the owner it has
  // needs no privilege, and must not fail for want of one.
  if (st.st_uid != permissions.user || st.st_gid != permissions.group) {
    CheckFault(IoOp::kChown, path_);
    if (::fchown(fd_, permissions.user, permissions.group) != 0) {
      IoErrorStop(IoOp::kChown, path_, errno);
    }
  }
  // The mode comes after the owner, because changing the owner can clear the set-user-ID and
  // set-group-ID bits.
  CheckFault(IoOp::kChmod, path_);
  if (::fchmod(fd_, permissions.mode) != 0) IoErrorStop(IoOp::kChmod, path_, errno);
}

void File::Sync() {
  CheckFault(IoOp::kSync, path_);
  // EINVAL means this kind of descriptor, such as a pipe, cannot be synced.
  if (::fsync(fd_) != 0 && errno != EINVAL) IoErrorStop(IoOp::kSync, path_, errno);
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before closing, so that the destructor does not close the same number again after a
  // failure.
  fd_ = -1;
  CheckFault(IoOp::kClose, path_);
  // Retrying close after EINTR could close someone else's descriptor.
  if (::close(fd) != 0 && errno != EINTR) IoErrorStop(IoOp::kClose, path_, errno);
}

}  // namespace norvel
