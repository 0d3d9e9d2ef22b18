// Console output into a pipe, read back whole.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/terminal/console_sinks.h"

namespace norvel::testing {

// Everything written into a pipe, once its writing end is closed.
inline std::string DrainPipe(int fds[2]) {
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return text;
}

// A clock on which every write starts a frame of its own.
inline long long NextFrame() {
  static long long now = 0;
  return now += FdOutput::kGapMs;
}

}  // namespace norvel::testing
