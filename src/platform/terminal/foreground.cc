#include "platform/terminal/foreground.h"

#include <signal.h>
#include <unistd.h>

namespace norvel {
namespace {

volatile std::sig_atomic_t g_screen = -1;  // the terminal drawn on, or none

bool InForeground(int fd) {
  pid_t group = ::tcgetpgrp(fd);
  return group != -1 && group == ::getpgrp();
}

bool ScreenInFront() { return g_screen < 0 || InForeground(g_screen); }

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

bool KeyboardIsOurs(int fd) { return InForeground(fd); }

void StopUntilTheKeyboardIsOurs() {
  if (!KeyboardIsOurs(0)) ::kill(0, SIGTTIN);
}

}  // namespace norvel
