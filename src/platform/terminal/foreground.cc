#include "platform/terminal/foreground.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace norvel {
namespace {

volatile std::sig_atomic_t g_screen = -1;  // the terminal drawn on, or none

bool InForeground(int fd) {
  pid_t group = ::tcgetpgrp(fd);
  return group != -1 && group == ::getpgrp();
}

bool ScreenInFront() {
  if (g_screen < 0) return true;
  const int saved_errno = errno;  // asked from signal handlers too
  const pid_t group = ::tcgetpgrp(g_screen);
  const bool in_front = group == -1 ? errno == ENOTTY : group == ::getpgrp();
  errno = saved_errno;
  return in_front;
}

// Ready before any handler can run.
constinit Foreground g_foreground{ScreenInFront};

}  // namespace

bool Foreground::AskAgain() {
  if (state_ != kFront && state_ != kBehind) return false;
  const State before = state();
  state_ = InFront() ? kFront : kBehind;
  return state() != before;
}

Foreground& TheForeground() { return g_foreground; }

void FollowTheScreen(int fd) { g_screen = fd; }

Foreground* ForegroundOf(int fd) { return ::isatty(fd) == 1 ? &g_foreground : nullptr; }

bool KeyboardIsOurs(int fd) { return InForeground(fd); }

bool ReadingWouldStop(int fd) {
  const pid_t group = ::tcgetpgrp(fd);  // none (ENOTTY): no terminal of this session
  return group != -1 && group != ::getpgrp();
}

void StopUntilTheKeyboardIsOurs() {
  if (ReadingWouldStop(0)) ::kill(0, SIGTTIN);
}

}  // namespace norvel
