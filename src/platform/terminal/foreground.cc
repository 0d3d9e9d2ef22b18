#include "platform/terminal/foreground.h"

#include <signal.h>
#include <unistd.h>

namespace norvel {
namespace {

volatile std::sig_atomic_t g_stdout_is_terminal = 0;

bool InForeground(int fd) {
  pid_t group = ::tcgetpgrp(fd);
  return group != -1 && group == ::getpgrp();
}

bool StandardOutputInFront() { return g_stdout_is_terminal == 0 || InForeground(1); }

// Ready before any handler can run.
constinit Foreground g_foreground{StandardOutputInFront};

}  // namespace

bool Foreground::AskAgain() {
  if (state_ != kFront && state_ != kBehind) return false;
  const State before = state();
  state_ = InFront() ? kFront : kBehind;
  return state() != before;
}

Foreground& TheForeground() { return g_foreground; }

void FollowStandardOutput(bool is_terminal) { g_stdout_is_terminal = is_terminal ? 1 : 0; }

bool KeyboardIsOurs(int fd) { return InForeground(fd); }

void StopUntilTheKeyboardIsOurs() {
  if (!KeyboardIsOurs(0)) ::kill(0, SIGTTIN);
}

}  // namespace norvel
