// The real program held at one of its system calls: it runs under ptrace,
// and when it enters the call the test chose, the test does what another
// process would do at that moment (an editor's save), then lets it go on,
// no longer traced. No sleep: the program waits exactly there.
#pragma once

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace norvel::testing {

// The status RunHeld gives when the system lets no test trace its child.
inline constexpr int kCannotTrace = -2;

struct Held {
  long call;    // a system call number (SYS_fsync, SYS_renameat2)
  int nth = 1;  // its nth entry, from 1
  std::function<void()> meanwhile;
  // When not empty, only entries whose second argument is this name count
  // (openat's path, renameat2's old name).
  std::string path = {};
  // When not 0, sent to the program at that moment, after `meanwhile`.
  int signal = 0;
  std::string argument = {};  // when not empty, the program's one argument
  std::string keys = {};      // standard input (empty: /dev/null)
  // When set, `signal` is a stop (SIGTSTP): once the program has stopped,
  // in a process group of its own as a shell's job is, `stopped` runs,
  // and then the program is continued.
  std::function<void()> stopped = {};
};

// The text at `address` in the held program, up to its NUL.
inline std::string TextOf(pid_t pid, unsigned long long address) {
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[4096] = {};
  const ssize_t got =
      mem < 0 ? -1 : ::pread(mem, buffer, sizeof buffer - 1, static_cast<off_t>(address));
  if (mem >= 0) ::close(mem);
  return got > 0 ? std::string(buffer) : std::string();
}

// Runs `program` in `folder`, standard input `held.keys`, standard output
// and error into one file; holds it as `held` says. `held.meanwhile` is not
// called when the program never makes that call.
inline Result RunHeld(const TempDir& folder, const std::string& program, const Held& held) {
  TempDir scratch;
  const std::string out_file = scratch / "out";
  const std::string keys_file = scratch / "keys";
  WriteFile(keys_file, held.keys);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open(keys_file.c_str(), O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(folder.path().c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (held.stopped && ::setpgid(0, 0) != 0) ::_exit(124);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    if (held.argument.empty()) {
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl(program.c_str(), program.c_str(), held.argument.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return {kCannotTrace, ReadFile(out_file)};
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  int seen = 0;
  int deliver = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    const int signal = WSTOPSIG(status);
    if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
      if (info.op != PTRACE_SYSCALL_INFO_ENTRY || static_cast<long>(info.entry.nr) != held.call ||
          (!held.path.empty() && TextOf(pid, info.entry.args[1]) != held.path) ||
          ++seen != held.nth) {
        continue;
      }
      if (held.meanwhile) held.meanwhile();
      if (held.signal != 0) ::kill(pid, held.signal);
      ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
      ::waitpid(pid, &status, held.stopped ? WUNTRACED : 0);
      if (held.stopped && WIFSTOPPED(status)) {
        held.stopped();
        ::kill(pid, SIGCONT);
        ::waitpid(pid, &status, 0);
      }
      break;
    }
    if (signal != SIGTRAP) deliver = signal;  // the exec's own stop is not passed on
  }
  // Ended by a signal: 128 and its number, as a shell tells it.
  return {
      WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1),
      ReadFile(out_file)};
}

}  // namespace norvel::testing
