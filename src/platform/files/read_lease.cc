#include "platform/files/read_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"

namespace norvel {
namespace {

// The signal the kernel sends when the lease breaks; told apart from one
// that another process sends by its code and descriptor.
constexpr int kBreakSignal = SIGIO;

// Plain data: the handler reads it. One lease at a time.
volatile std::sig_atomic_t g_fd = -1;
volatile std::sig_atomic_t g_broken = 0;
struct sigaction g_before;

bool FromTheLease(const siginfo_t* info) {
  return info != nullptr && info->si_code > 0 && g_fd >= 0 && info->si_fd == g_fd;
}

// Any other SIGIO goes where it went before the lease: the run's own
// handler ends the run in order.
void Forward(int sig, siginfo_t* info, void* context) {
  if ((g_before.sa_flags & SA_SIGINFO) != 0) {
    g_before.sa_sigaction(sig, info, context);
  } else if (g_before.sa_handler == SIG_DFL) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  } else if (g_before.sa_handler != SIG_IGN) {
    g_before.sa_handler(sig);
  }
}

void OnBreakSignal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  if (FromTheLease(info)) {
    g_broken = 1;
    ::fcntl(g_fd, F_SETLEASE, F_UNLCK);
  } else {
    Forward(sig, info, context);
  }
  errno = saved;
}

sigset_t BreakSignalOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kBreakSignal);
  return set;
}

// A run stopped while it holds the lease would keep every other program's
// open for writing waiting for the kernel's lease-break-time (45 s, also
// for an editor that saves through another name of the file): a stop
// waits until the lease is given up.
sigset_t WithTheStops(sigset_t set) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&set, sig);
  return set;
}

}  // namespace

ReadLease::ReadLease(int fd, std::string_view path) : fd_(fd) {
  if (fd < 0) return;
  const sigset_t only = BreakSignalOnly();
  ::sigprocmask(SIG_BLOCK, &only, &before_);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnBreakSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  g_fd = fd;
  g_broken = 0;
  ::sigaction(kBreakSignal, &action, &g_before);
  // F_SETSIG: the break is told with its descriptor.
  if (::fcntl(fd, F_SETSIG, kBreakSignal) == 0 &&
      Attempt(IoOp::kLease, path, [&] { return ::fcntl(fd, F_SETLEASE, F_RDLCK); }) == 0) {
    state_ = kHeld;
    const sigset_t held = WithTheStops(before_);
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    return;
  }
  state_ = errno == EAGAIN ? kOpenForWriting : kNone;
  ::fcntl(fd, F_SETSIG, 0);
  ::sigaction(kBreakSignal, &g_before, nullptr);
  g_fd = -1;
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

ReadLease::~ReadLease() {
  if (state_ != kHeld) return;
  const sigset_t only = BreakSignalOnly();
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  ::fcntl(fd_, F_SETSIG, 0);
  // A break that came while signals were held is taken here; any other
  // SIGIO waiting goes on to the handler from before.
  bool other = false;
  const struct timespec now = {0, 0};
  siginfo_t info;
  while (::sigtimedwait(&only, &info, &now) == kBreakSignal) other = other || !FromTheLease(&info);
  g_fd = -1;
  ::sigaction(kBreakSignal, &g_before, nullptr);
  if (other) ::raise(kBreakSignal);
  // A stop that came meanwhile is taken now, the lease given up.
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

bool ReadLease::Broken() const {
  if (state_ != kHeld) return false;
  // A break in progress shows as F_UNLCK, also while signals are held.
  return g_broken != 0 || ::fcntl(fd_, F_GETLEASE) != F_RDLCK;
}

}  // namespace norvel
