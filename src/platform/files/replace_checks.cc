#include "platform/files/replace_checks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/file_names.h"
#include "platform/base/io_error.h"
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
  if (file.stx_dev_major != folder.stx_dev_major || file.stx_dev_minor != folder.stx_dev_minor) {
    return true;
  }
  if ((file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0) {
    return file.stx_mnt_id != folder.stx_mnt_id;
  }
  return ListedAsMount(path);  // a kernel that does not tell the mount
}

}  // namespace

std::optional<FileAttributes> ExamineTarget(std::string_view target) {
  const std::string name = SystemPath(IoOp::kReplace, target);
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  File old = File::OpenRead(target);
  FileAttributes kept = AttributesOf(old);
  File folder = File::OpenFolder(FolderOf(name), IoOp::kReplace, target);
  if (Frozen(old.fd()) || Frozen(folder.fd())) IoErrorStop(IoOp::kReplace, target, EPERM);
  if (MountPoint(old.fd(), folder.fd(), name)) IoErrorStop(IoOp::kReplace, target, EBUSY);
  return kept;
}

}  // namespace norvel
