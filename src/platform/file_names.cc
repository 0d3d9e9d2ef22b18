/*
 * Erases and renames files by name, converting each path for the system first and stopping with
 * the errno when a call fails.
 */
#include "platform/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fault_hook.h"
#include "platform/io_error.h"
#include "platform/system_path.h"

namespace norvel {

void EraseFile(std::string_view path) {
  std::string name = SystemPath(IoOp::kErase, path);
  CheckFault(IoOp::kErase, path);
  if (::unlink(name.c_str()) != 0) IoErrorStop(IoOp::kErase, path, errno);
}

void RenameFile(std::string_view from, std::string_view to) {
  std::string source = SystemPath(IoOp::kRename, from);
  std::string target = SystemPath(IoOp::kRename, to);
  // An injected errno skips the real rename but leaves through the same StopOnName call, which
  // gets both names.
  int e = InjectedFault(IoOp::kRename, from);
  if (e == 0 && ::rename(source.c_str(), target.c_str()) != 0) e = errno;
  if (e != 0) StopOnName(IoOp::kRename, from, e, to);
}

}  // namespace norvel
