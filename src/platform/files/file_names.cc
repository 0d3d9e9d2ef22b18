#include "platform/files/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/fault_hook.h"
#include "platform/files/file.h"
#include "platform/base/io_error.h"
#include "platform/files/system_path.h"

namespace norvel {

void EraseFile(std::string_view path) {
  std::string name = SystemPath(IoOp::kErase, path);
  Checked(IoOp::kErase, path, [&] { return ::unlink(name.c_str()); });
}

void RenameFile(std::string_view from, std::string_view to, const std::function<void()>& in_place) {
  std::string source = SystemPath(IoOp::kRename, from);
  std::string target = SystemPath(IoOp::kRename, to);
  File file = File::OpenRead(from);
  file.Sync();
  file.Close();
  if (Attempt(IoOp::kRename, from, [&] { return ::rename(source.c_str(), target.c_str()); }) != 0) {
    StopOnName(IoOp::kRename, from, errno, to);
  }
  if (in_place) in_place();
  SyncFolderOf(to);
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

void SyncFolderOf(std::string_view path) {
  const std::string folder = FolderOf(SystemPath(IoOp::kSync, path));
  File dir = File::OpenFolder(folder, IoOp::kSync);
  dir.Sync();
  dir.Close();
}

}  // namespace norvel
