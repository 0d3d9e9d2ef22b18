#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io_error.h"
#include "strings/byte_scan.h"

namespace norvel {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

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
[[noreturn]] void StopOnName(IoOp op, std::string_view path, int e) {
  if (e == ENOENT) {
    std::string name(path);
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash != 0) {
      struct stat st;
      if (::stat(name.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw IoFailure{3, op, name, e};
      }
    }
  }
  IoErrorStop(op, path, e);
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

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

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

File File::CreateTempBeside(std::string_view near_path) {
  std::string name = SystemPath(IoOp::kCreate, near_path);
  std::size_t slash = name.rfind('/');
  std::string pattern = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
                        ".norvel-XXXXXX";
  CheckFault(IoOp::kCreate, pattern);
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) IoErrorStop(IoOp::kCreate, pattern, errno);
  return File(fd, pattern);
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
  struct stat st;
  if (::fstat(fd_, &st) != 0) IoErrorStop(IoOp::kSize, path_, errno);
  return st.st_size;
}

mode_t File::Mode() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) IoErrorStop(IoOp::kSize, path_, errno);
  return st.st_mode & 07777;
}

void File::SetMode(mode_t mode) {
  CheckFault(IoOp::kChmod, path_);
  if (::fchmod(fd_, mode) != 0) IoErrorStop(IoOp::kChmod, path_, errno);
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

TextReader TextReader::Open(std::string_view path) { return TextReader(File::OpenRead(path)); }

TextReader::TextReader(File file) : file_(std::move(file)), buffer_(kBufferSize) {}

void TextReader::Fill() {
  pos_ = 0;
  end_ = eof_ ? 0 : file_.ReadSome(buffer_.data(), buffer_.size());
  if (end_ == 0) eof_ = true;
}

int TextReader::Peek() {
  if (pos_ == end_) {
    if (eof_) return -1;
    Fill();
    if (end_ == 0) return -1;
  }
  return buffer_[pos_];
}

bool TextReader::AtEnd() {
  int c = Peek();
  return c < 0 || c == 26;
}

ShortString TextReader::ReadLine() {
  ShortString line;
  for (;;) {
    if (pos_ == end_) {
      if (eof_) return line;
      Fill();
      if (end_ == 0) return line;
    }
    // One scan of the buffer for the next line end or ^Z; characters past
    // the 255th are dropped by Append.
    const std::uint8_t* start = buffer_.data() + pos_;
    const std::uint8_t* stop = buffer_.data() + end_;
    const auto* p = reinterpret_cast<const std::uint8_t*>(
        FindFirstOf(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(stop),
                    '\r', '\n', 26));
    line.Append(std::string_view(reinterpret_cast<const char*>(start),
                                 static_cast<std::size_t>(p - start)));
    pos_ = static_cast<std::size_t>(p - buffer_.data());
    if (p == stop) continue;     // the line goes on in the next block
    if (*p == 26) return line;   // ^Z stays: the text ends there
    ++pos_;
    if (*p == '\r' && Peek() == '\n') ++pos_;
    return line;
  }
}

TextWriter TextWriter::Create(std::string_view path) { return TextWriter(File::Create(path)); }

void TextWriter::Close() {
  Flush();
  file_.Close();
}

void ReplaceFile(std::string_view target, mode_t mode, const std::function<void(File&)>& fill) {
  File temp = File::CreateTempBeside(target);
  const std::string temp_path = temp.path();
  try {
    fill(temp);
    temp.SetMode(mode);
    temp.Sync();
    temp.Close();
    RenameFile(temp_path, target);
  } catch (...) {
    ::unlink(temp_path.c_str());
    throw;
  }
}

void EraseFile(std::string_view path) {
  std::string name = SystemPath(IoOp::kErase, path);
  CheckFault(IoOp::kErase, path);
  if (::unlink(name.c_str()) != 0) IoErrorStop(IoOp::kErase, path, errno);
}

void RenameFile(std::string_view from, std::string_view to) {
  std::string source = SystemPath(IoOp::kRename, from);
  std::string target = SystemPath(IoOp::kRename, to);
  CheckFault(IoOp::kRename, from);
  if (::rename(source.c_str(), target.c_str()) != 0) StopOnName(IoOp::kRename, to, errno);
}

bool SameFile(std::string_view a, std::string_view b) {
  if (a.find('\0') != std::string_view::npos || b.find('\0') != std::string_view::npos) {
    return a == b;
  }
  auto identity = [](const std::string& path, struct stat* st) {
    return ::stat(path.c_str(), st) == 0;
  };
  std::string pa(a), pb(b);
  struct stat sa, sb;
  bool ea = identity(pa, &sa);
  bool eb = identity(pb, &sb);
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ea || eb) return false;
  // Neither exists yet: the same name in the same folder is the same file.
  auto split = [](const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::make_pair(std::string("."), path);
    return std::make_pair(slash == 0 ? std::string("/") : path.substr(0, slash),
                          path.substr(slash + 1));
  };
  auto [dir_a, name_a] = split(pa);
  auto [dir_b, name_b] = split(pb);
  if (name_a != name_b) return false;
  if (identity(dir_a, &sa) && identity(dir_b, &sb)) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return a == b;
}

}  // namespace norvel
