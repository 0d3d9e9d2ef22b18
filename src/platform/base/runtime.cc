#include "platform/base/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace norvel {

void EndRun(int status) { throw RunEnd{status}; }

namespace {

std::string FromKernel() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The file's full path with every link resolved, when it is a regular file
// that may be executed.
std::string Resolved(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(name.c_str(), X_OK) != 0) {
    return {};
  }
  char* full = ::realpath(name.c_str(), nullptr);
  if (full == nullptr) return {};
  std::string path(full);
  std::free(full);
  return path;
}

// As the shell found the program: the first folder on PATH that holds an
// executable of that name (an empty entry is the current folder).
std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string folders(path);
  for (std::size_t start = 0;;) {
    std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    std::string found = Resolved((folder.empty() ? std::string(".") : folder) + "/" + name);
    if (!found.empty()) return found;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace

std::string ExecutableFromArgument(const std::string& argument0) {
  if (argument0.empty()) return {};
  return argument0.find('/') != std::string::npos ? Resolved(argument0) : SearchPath(argument0);
}

std::string RunningExecutablePath(const char* argument0) {
  std::string path = FromKernel();
  if (!path.empty() || argument0 == nullptr) return path;
  return ExecutableFromArgument(argument0);
}

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is taken: this one, since those below are open.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

}  // namespace norvel
