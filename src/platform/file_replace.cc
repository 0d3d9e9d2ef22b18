#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/fault_hook.h"
#include "platform/file_names.h"
#include "platform/io_error.h"
#include "platform/system_path.h"

namespace norvel {
namespace {

// The temporary file being written, for RemovePendingTempFile: plain data,
// since a signal handler reads it.
char g_temp_path[PATH_MAX];
volatile std::sig_atomic_t g_temp_pending = 0;

// A new file beside `near_path` (same folder), for replacing it in one
// step; its name is kept for RemovePendingTempFile until it is renamed.
File CreateTempBeside(std::string_view near_path) {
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
  return File::FromDescriptor(fd, g_temp_path);
}

}  // namespace

void ReplaceFile(std::string_view target, const FilePermissions& permissions,
                 const std::function<void(File&)>& fill) {
  try {
    File temp = CreateTempBeside(target);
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

}  // namespace norvel
