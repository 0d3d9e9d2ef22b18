/*
 * Ends a run by exception and reads the executable's path from /proc.
 */
#include "platform/runtime.h"

#include <unistd.h>

#include <climits>

namespace norvel {

void EndRun(int status) { throw RunEnd{status}; }

std::string RunningExecutablePath() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    // readlink cuts silently, so a result that fills the buffer counts as cut and is retried.
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace norvel
