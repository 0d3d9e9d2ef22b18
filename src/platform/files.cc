#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/io_error.h"

namespace norvel {
namespace {

// The temporary file being written, for RemovePendingTempFile: plain data,
// since a signal handler reads it.
char g_temp_path[PATH_MAX];
volatile std::sig_atomic_t g_temp_pending = 0;

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino, S_ISREG(st.st_mode)}; }

// A name with a NUL byte cannot be handed to the system without naming a
// different file, so it is treated as a name that does not exist.
std::string SystemPath(IoOp op, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) IoErrorStop(op, path, ENOENT);
  return std::string(path);
}

void CheckFault(IoOp op, std::string_view path) {
  if (int e = InjectedFault(op, path); e != 0) IoErrorStop(op, path, e);
}

// The system says ENOENT both for a missing file and for a missing folder
// on the way to it; the run-time numbers tell them apart (2 and 3).
// `to`, for a rename, is the name whose folder is looked at.
[[noreturn]] void StopOnName(IoOp op, std::string_view path, int e, std::string_view to = {}) {
  if (e == ENOENT) {
    std::string name(to.empty() ? path : to);
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash != 0) {
      struct stat st;
      if (::stat(name.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw IoFailure{3, op, std::string(path), e, std::string(to)};
      }
    }
  }
  IoErrorStop(op, path, e, to);
}

int OpenChecked(IoOp op, std::string_view path, int flags, mode_t mode = 0) {
  std::string name = SystemPath(op, path);
  CheckFault(op, path);
  int fd;
  for (;;) {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) break;
    CheckInterrupt();  // a FIFO without a writer waits here; may end the run
  }
  if (fd < 0) StopOnName(op, path, errno);
  return fd;
}

}  // namespace

struct stat File::StatOrStop() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) IoErrorStop(IoOp::kSize, path_, errno);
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

File File::OpenRead(std::string_view path) {
  return File(OpenChecked(IoOp::kOpen, path, O_RDONLY), std::string(path));
}

File File::Create(std::string_view path) {
  return File(OpenChecked(IoOp::kCreate, path, O_WRONLY | O_CREAT | O_TRUNC, 0666),
              std::string(path));
}

File File::OpenForWriting(std::string_view path, bool* created) {
  // A new name first, so that the caller knows the file is its own; a name
  // that is there already (a file, or a link, even a dangling one) is
  // opened as it is.
  std::string name = SystemPath(IoOp::kCreate, path);
  CheckFault(IoOp::kCreate, path);
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  *created = fd >= 0;
  if (fd >= 0) return File(fd, name);
  if (errno != EEXIST) StopOnName(IoOp::kCreate, path, errno);
  return File(OpenChecked(IoOp::kCreate, path, O_WRONLY | O_CREAT, 0666), name);
}

File File::CreateTempBeside(std::string_view near_path) {
  std::string name = SystemPath(IoOp::kCreate, near_path);
  std::size_t slash = name.rfind('/');
  std::string pattern =
      (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + ".norvel-XXXXXX";
  CheckFault(IoOp::kCreate, pattern);
  if (pattern.size() >= sizeof g_temp_path) IoErrorStop(IoOp::kCreate, pattern, ENAMETOOLONG);
  // No signal between the making of the file and the noting of its name:
  // a handler must find every temporary file that exists.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
  int fd = ::mkostemp(g_temp_path, O_CLOEXEC);
  int e = errno;
  if (fd >= 0) g_temp_pending = 1;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) IoErrorStop(IoOp::kCreate, pattern, e);
  return File(fd, g_temp_path);
}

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
  CheckFault(IoOp::kChmod, path_);
  if (::fchmod(fd_, permissions.mode) != 0) IoErrorStop(IoOp::kChmod, path_, errno);
}

void File::Empty() {
  const struct stat st = StatOrStop();
  if (!S_ISREG(st.st_mode)) return;
  CheckFault(IoOp::kCreate, path_);
  // A file that is empty already is not cut: on ext4 a cut to nothing
  // makes the close write all the new data out before it returns.
  if (st.st_size == 0) return;
  if (::ftruncate(fd_, 0) != 0) IoErrorStop(IoOp::kCreate, path_, errno);
}

bool File::Reserve(off_t offset, off_t length) {
#if defined(FALLOC_FL_KEEP_SIZE)
  // With both outputs asking, room set aside must stay a small part of
  // what is free; near a full disk the plain writes go on alone.
  struct statvfs fs;
  if (::fstatvfs(fd_, &fs) != 0) return false;
  const auto room = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  if (room / 16 < static_cast<unsigned long long>(length)) return false;
  for (;;) {
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, offset, length) == 0) return true;
    if (errno != EINTR) return false;
  }
#else
  (void)offset;
  (void)length;
  return false;
#endif
}

void File::ReleaseReserve() {
  const struct stat st = StatOrStop();
  if (!S_ISREG(st.st_mode)) return;  // a FIFO or a device kept nothing
  // A cut to the size the file has frees the blocks past its end.
  if (::ftruncate(fd_, st.st_size) != 0) IoErrorStop(IoOp::kClose, path_, errno);
}

void File::Sync() {
  CheckFault(IoOp::kSync, path_);
  if (::fsync(fd_) != 0 && errno != EINVAL) IoErrorStop(IoOp::kSync, path_, errno);
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  CheckFault(IoOp::kClose, path_);
  // Retrying close after EINTR could close someone else's descriptor.
  if (::close(fd) != 0 && errno != EINTR) IoErrorStop(IoOp::kClose, path_, errno);
}

TextWriter TextWriter::Create(std::string_view path) { return TextWriter(File::Create(path)); }

namespace {

// The descriptors of writers that asked for room, for TrimReservedRoom.
volatile std::sig_atomic_t g_reserving[2] = {-1, -1};

void NoteReserving(int fd) {
  for (auto& slot : g_reserving) {
    if (slot == fd) return;
  }
  for (auto& slot : g_reserving) {
    if (slot == -1) {
      slot = fd;
      return;
    }
  }
}

void ForgetReserving(int fd) {
  for (auto& slot : g_reserving) {
    if (slot == fd) slot = -1;
  }
}

// A cut to the size the file has frees the blocks past its end.
void TrimQuietly(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    int ignored = ::ftruncate(fd, st.st_size);
    (void)ignored;
  }
}

}  // namespace

void TrimReservedRoom() {
  for (auto& slot : g_reserving) {
    if (slot >= 0) TrimQuietly(slot);
  }
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : LineSink(std::move(other)),
      file_(std::move(other.file_)),
      written_(other.written_),
      reserved_(other.reserved_),
      may_reserve_(other.may_reserve_),
      asked_(other.asked_) {
  other.asked_ = false;
}

TextWriter::~TextWriter() {
  if (!asked_ || !file_.is_open()) return;
  ForgetReserving(file_.fd());
  TrimQuietly(file_.fd());
}

void TextWriter::Drain(std::string_view bytes) {
  const auto n = static_cast<off_t>(bytes.size());
  if (may_reserve_ && written_ + n > reserved_) {
    // Asked at least once: a refused request may still have kept blocks.
    if (!asked_) NoteReserving(file_.fd());
    asked_ = true;
    may_reserve_ = file_.Reserve(reserved_, written_ + n - reserved_ + kReserveAhead);
    if (may_reserve_) reserved_ = written_ + n + kReserveAhead;
  }
  file_.WriteAll(bytes.data(), bytes.size());
  written_ += n;
}

void TextWriter::Close() {
  Flush();
  if (asked_ && file_.is_open()) {
    ForgetReserving(file_.fd());
    asked_ = false;
    file_.ReleaseReserve();
  }
  file_.Close();
}

void ReplaceFile(std::string_view target, const FilePermissions& permissions,
                 const std::function<void(File&)>& fill) {
  try {
    File temp = File::CreateTempBeside(target);
    const std::string temp_path = temp.path();
    try {
      fill(temp);
      temp.SetPermissions(permissions);
      temp.Sync();
      temp.Close();
      RenameFile(temp_path, target);
      g_temp_pending = 0;  // after the rename: the name is gone, never left behind
    } catch (...) {
      ::unlink(temp_path.c_str());
      g_temp_pending = 0;
      throw;
    }
  } catch (IoFailure& failure) {
    // The user knows the file being replaced, not the hidden name beside it.
    if (failure.path.find("/.norvel-") != std::string::npos ||
        failure.path.rfind(".norvel-", 0) == 0) {
      failure.path = std::string(target);
      failure.to.clear();
      failure.op = IoOp::kReplace;
    }
    throw;
  }
}

void CheckReplaceable(std::string_view path) {
  std::string name = SystemPath(IoOp::kReplace, path);
  auto refuse = [&](int e) { IoErrorStop(IoOp::kReplace, path, e); };
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) refuse(errno);
  // Write-protected (chmod a-w) is how a user freezes the file.
  if (::access(name.c_str(), W_OK) != 0) refuse(errno);
  std::size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  struct stat dir;
  if (::stat(folder.c_str(), &dir) != 0) refuse(errno);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) refuse(errno);
  const uid_t me = ::geteuid();
  if (me != 0) {
    // In a sticky folder only the file's or the folder's owner may replace it.
    if ((dir.st_mode & S_ISVTX) != 0 && st.st_uid != me && dir.st_uid != me) refuse(EPERM);
    // The new file is ours; only root may give it to its old owner.
    if (st.st_uid != me) refuse(EPERM);
  }
}

void RemovePendingTempFile() {
  if (g_temp_pending != 0) {
    ::unlink(g_temp_path);
    g_temp_pending = 0;
  }
}

namespace {

// What the system says of a name, a link followed or not; nullopt when
// nothing has the name (a NUL in it included).
std::optional<struct stat> StatName(std::string_view path, bool follow) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  struct stat st;
  const std::string name(path);
  if ((follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st)) != 0) return std::nullopt;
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

unsigned long NameCount(std::string_view path) {
  std::optional<struct stat> st = StatName(path, true);
  return st ? static_cast<unsigned long>(st->st_nlink) : 0;
}

bool MayWrite(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  return ::access(std::string(path).c_str(), W_OK) == 0;
}

bool FileExists(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (InjectedFault(IoOp::kOpen, name) != 0) return false;
  // Without O_NONBLOCK a FIFO would hold the test until a writer comes,
  // and a Ctrl-C there would read as "not found".
  int fd = ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

void CopyFile(std::string_view source, std::string_view target) {
  File from = File::OpenRead(source);
  ReplaceFile(target, from.Permissions(), [&](File& to) {
    char buffer[2048];
    for (std::size_t got; (got = from.ReadSome(buffer, sizeof buffer)) != 0;) {
      to.WriteAll(buffer, got);  // a short write is a write error, not the end
    }
  });
  from.Close();
}

void RemoveIfStill(std::string_view name, const FileId& id) {
  std::optional<FileId> now = NameId(name);
  if (now && SameFile(*now, id)) ::unlink(std::string(name).c_str());
}

void EraseFile(std::string_view path) {
  std::string name = SystemPath(IoOp::kErase, path);
  CheckFault(IoOp::kErase, path);
  if (::unlink(name.c_str()) != 0) IoErrorStop(IoOp::kErase, path, errno);
}

void RenameFile(std::string_view from, std::string_view to) {
  std::string source = SystemPath(IoOp::kRename, from);
  std::string target = SystemPath(IoOp::kRename, to);
  int e = InjectedFault(IoOp::kRename, from);
  if (e == 0 && ::rename(source.c_str(), target.c_str()) != 0) e = errno;
  if (e != 0) StopOnName(IoOp::kRename, from, e, to);
}

}  // namespace norvel
