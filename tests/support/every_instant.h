// The real program stopped at one instant of its run. It runs under
// ptrace from its start; the system calls it enters are counted from the
// first open of a file the test names, and at the chosen one (before that
// call is made) it is either killed with SIGKILL, so that nothing of it
// runs after, or held while the test does what another process would do
// at that moment, and then let go on, no longer traced.
#pragma once

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/held_call.h"
#include "support/temp_dir.h"

namespace norvel::testing {

struct Instant {
  std::string from;  // counting starts at the first openat of this name, as the program spells it
  int nth;           // the nth system call from there, that open being the first
  bool kill;         // killed there, else held while `meanwhile` runs
  std::function<void()> meanwhile = {};
};

struct Stopped {
  bool reached;  // false: the run ended before that instant
  int status;    // the exit status, 128 and the signal's number after one, or kCannotTrace
  std::string out;
};

// Runs `argv` in `folder` with `keys` on standard input and standard
// output and error into one file.
inline Stopped RunStoppedAt(const TempDir& folder, const std::vector<std::string>& argv,
                            const std::string& keys, const Instant& at) {
  TempDir scratch;
  const std::string out_file = scratch / "out";
  const std::string keys_file = scratch / "keys";
  WriteFile(keys_file, keys);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open(keys_file.c_str(), O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(folder.path().c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return {false, kCannotTrace, ReadFile(out_file)};
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  bool counting = false;
  bool reached = false;
  int seen = 0;
  int deliver = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    const int signal = WSTOPSIG(status);
    if (signal != (SIGTRAP | 0x80)) {
      if (signal != SIGTRAP) deliver = signal;  // the exec's own stop is not passed on
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    if (!counting) {
      counting = static_cast<long>(info.entry.nr) == SYS_openat &&
                 TextOf(pid, info.entry.args[1]) == at.from;
      if (!counting) continue;
    }
    if (++seen != at.nth) continue;
    reached = true;
    if (at.kill) {
      ::kill(pid, SIGKILL);
    } else {
      if (at.meanwhile) at.meanwhile();
      ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
    }
    while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    }
    break;
  }
  const int code =
      WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
  return {reached, code, ReadFile(out_file)};
}

}  // namespace norvel::testing
