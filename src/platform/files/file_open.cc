// Opening, creating and emptying files, and the name rules every part of
// the file layer shares.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file.h"
#include "platform/files/file_names.h"
#include "platform/files/system_path.h"

namespace norvel {

std::string SystemPath(IoOp op, std::string_view path) {
  std::optional<std::string> name = SystemName(path);
  if (!name) IoErrorStop(op, path, ENOENT);
  return *name;
}

void StopOnName(IoOp op, std::string_view path, int e, std::string_view to) {
  if (e == ENOENT) {
    struct stat st;
    if (::stat(FolderOf(to.empty() ? path : to).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw IoFailure{3, op, std::string(path), e, std::string(to)};
    }
  }
  IoErrorStop(op, path, e, to);
}

int OpenChecked(IoOp op, std::string_view path, int flags, mode_t mode) {
  std::string name = SystemPath(op, path);
  int fd;
  for (;;) {
    fd = Attempt(op, path, [&] { return ::open(name.c_str(), flags | O_CLOEXEC, mode); });
    if (fd >= 0 || errno != EINTR) break;
    CheckInterrupt();  // a FIFO without a writer waits here; may end the run
  }
  if (fd < 0) StopOnName(op, path, errno);
  return fd;
}

File File::OpenRead(std::string_view path) {
  return File(OpenChecked(IoOp::kOpen, path, O_RDONLY), std::string(path));
}

File File::OpenReadNoWait(std::string_view path) {
  return File(OpenChecked(IoOp::kOpen, path, O_RDONLY | O_NONBLOCK | O_NOCTTY), std::string(path));
}

File File::Create(std::string_view path) {
  return File(OpenChecked(IoOp::kCreate, path, O_WRONLY | O_CREAT | O_TRUNC, 0666),
              std::string(path));
}

File File::OpenForWriting(std::string_view path, bool* created) {
  // A new name first, so that the caller knows the file is its own; a name
  // that is there already (a file, or a link, even a dangling one) is
  // opened as it is. Every write goes to the end: should another program
  // cut or extend the file meanwhile, its size no longer matches what was
  // written, and the disposition sees that.
  std::string name = SystemPath(IoOp::kCreate, path);
  int fd;
  do {
    fd = Attempt(IoOp::kCreate, path, [&] {
      return ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
  } while (fd < 0 && errno == EINTR);
  *created = fd >= 0;
  if (fd >= 0) return File(fd, name);
  if (errno != EEXIST) StopOnName(IoOp::kCreate, path, errno);
  return File(OpenChecked(IoOp::kCreate, path, O_WRONLY | O_APPEND | O_CREAT, 0666), name);
}

File File::OpenFolder(std::string_view folder, IoOp op, std::string_view told) {
  const std::string name(folder);
  const std::string_view as = told.empty() ? folder : told;
  // The hook is asked about the open as an open: a fault meant for the
  // folder's flush then hits the flush itself.
  const int fd = Attempt(IoOp::kOpen, as,
                         [&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) IoErrorStop(op, as, errno);
  return File(fd, name);
}

File File::CreateUnnamed(std::string_view folder, std::string name) {
  const std::string where(folder);
  const int fd = Attempt(IoOp::kCreate, name, [&] {
    return ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  });
  return File(fd, std::move(name));
}

void File::Truncate() {
  const struct stat st = Stat();
  if (!S_ISREG(st.st_mode)) return;
  // A file that is empty already is not cut: on ext4 a cut to nothing
  // makes the close write all the new data out before it returns.
  Checked(IoOp::kCreate, path_, [&] { return st.st_size == 0 ? 0 : ::ftruncate(fd_, 0); });
}

}  // namespace norvel
