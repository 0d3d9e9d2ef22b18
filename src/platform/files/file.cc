#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/system_path.h"

namespace norvel {

struct stat File::Stat() {
  struct stat st;
  Checked(IoOp::kSize, path_, [&] { return ::fstat(fd_, &st); });
  return st;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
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

std::size_t File::ReadSome(void* buffer, std::size_t n) {
  for (;;) {
    CheckInterrupt();  // may end the run (Ctrl-C)
    ssize_t got = Attempt(IoOp::kRead, path_, [&] { return ::read(fd_, buffer, n); });
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) IoErrorStop(IoOp::kRead, path_, errno);
  }
}

void File::ReadExact(void* buffer, std::size_t n) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (n > 0) {
    std::size_t got = ReadSome(bytes, n);
    if (got == 0) IoErrorStop(IoOp::kRead, path_, 0);
    bytes += got;
    n -= got;
  }
}

void File::WriteAll(const void* buffer, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (n > 0) {
    CheckInterrupt();  // may end the run (Ctrl-C)
    ssize_t put = Attempt(IoOp::kWrite, path_, [&] { return ::write(fd_, bytes, n); });
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) IoErrorStop(IoOp::kWrite, path_, errno);
    if (put == 0) IoErrorStop(IoOp::kWrite, path_, ENOSPC);
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

void File::Seek(off_t position) {
  Checked(IoOp::kSeek, path_, [&] { return ::lseek(fd_, position, SEEK_SET); });
}

off_t File::Size() { return Stat().st_size; }

FileId File::Id() { return IdOf(Stat()); }

FileSnapshot File::Snapshot() { return SnapshotOf(Stat()); }

bool File::TryLock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    // No locks here (ENOLCK, a file system without them): nothing to meet.
    if (errno != EINTR) return true;
  }
}

File File::Duplicate() {
  int fd = Checked(IoOp::kOpen, path_, [&] { return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); });
  return File(fd, path_);
}

namespace {

// The ways a system says that it cannot copy between these two files in
// the kernel (another file system, an old kernel, a special file).
bool KernelCannotCopy(int e) {
  return e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == ENOTSUP || e == EBADF;
}

}  // namespace

void File::CopyRestOf(File& source, off_t count) {
  // Large steps, but not one: Ctrl-C is looked at between them.
  constexpr off_t kKernelStep = 16 * 1024 * 1024;
  const bool all = count == kToTheEnd;
  off_t left = all ? kKernelStep : count;
  auto step = [&](off_t most) { return static_cast<std::size_t>(left < most ? left : most); };
  while (left > 0) {
    CheckInterrupt();
    ssize_t moved = Attempt(IoOp::kWrite, path_, [&] {
      return ::copy_file_range(source.fd_, nullptr, fd_, nullptr, step(kKernelStep), 0);
    });
    if (moved == 0 && all) return;
    if (moved == 0) IoErrorStop(IoOp::kRead, source.path_, 0);  // shorter than it should be
    if (moved > 0 && !all) left -= moved;
    if (moved > 0 || errno == EINTR) continue;
    if (KernelCannotCopy(errno)) break;
    IoErrorStop(IoOp::kWrite, path_, errno);
  }
  std::vector<std::uint8_t> buffer(kCopyBuffer);
  while (left > 0) {
    const std::size_t want = step(static_cast<off_t>(buffer.size()));
    const std::size_t got = source.ReadSome(buffer.data(), want);
    if (got == 0 && all) return;
    if (got == 0) IoErrorStop(IoOp::kRead, source.path_, 0);
    WriteAll(buffer.data(), got);  // a short write is a write error, not the end
    if (!all) left -= static_cast<off_t>(got);
  }
}

void File::Reserve(off_t bytes) {
  if (bytes <= 0) return;
  for (;;) {
    // fallocate reports its failure as the result, not in errno.
    if (Attempt(IoOp::kWrite, path_, [&] {
          const int e = ::posix_fallocate(fd_, 0, bytes);
          errno = e;
          return e == 0 ? 0 : -1;
        }) == 0) {
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == EINVAL) return;  // no such room to take here
    IoErrorStop(IoOp::kWrite, path_, errno);
  }
}

void File::StartWriteBack() { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

void File::Sync() {
  // EINVAL: a FIFO or device, which holds nothing to flush.
  if (Attempt(IoOp::kSync, path_, [&] { return ::fsync(fd_); }) != 0 && errno != EINVAL) {
    IoErrorStop(IoOp::kSync, path_, errno);
  }
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  // The descriptor goes even when the hook fails the close. Retrying
  // close after EINTR could close someone else's descriptor.
  int closed = ::close(fd);
  if (Attempt(IoOp::kClose, path_, [&] { return closed; }) != 0 && errno != EINTR) {
    IoErrorStop(IoOp::kClose, path_, errno);
  }
}

}  // namespace norvel
