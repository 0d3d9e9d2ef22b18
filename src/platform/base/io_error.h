// Checked file operations: a failing system call becomes a run-time error
// number, and the run stops with the run-time error report.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace norvel {

enum class IoOp : unsigned char {
  kOpen = 1,
  kCreate,
  kRead,
  kWrite,
  kClose,
  kSeek,
  kSize,
  kErase,
  kRename,
  kSync,
  kChmod,
  kChown,
  kReplace,     // a file put in the place of another: its own steps are told as this
  kAttributes,  // extended attributes and ACLs
  kExchange,    // two names that trade their files in one step
  kExamine,     // a look at the file a destroying step took out of a name
  kLease,       // a read lease on a file a destroying step takes away
};

// What stopped the run. Thrown by IoErrorStop and reported at the top.
struct IoFailure {
  int number;  // the run-time error number, also the exit status
  IoOp op;
  std::string path;
  int sys_errno;        // the system's reason, for the line on standard error
  std::string to = {};  // a rename's new name
  // Where the failure was met, standard output or error wrote into one of
  // the run's files: nothing of the failure may go in there.
  bool out_into_run_file = false;
  bool err_into_run_file = false;
};

int MapErrno(int sys_errno, IoOp op);

[[noreturn]] void IoErrorStop(IoOp op, std::string_view path, int sys_errno,
                              std::string_view to = {});

// "Runtime error 002 at 0002:000D." (operation and errno as the location).
std::string RuntimeErrorReport(const IoFailure& failure);
// "norvel: cannot create 'OUT.TXT': Permission denied", and for a rename
// "norvel: cannot rename 'A' to 'B': Invalid cross-device link"
std::string PlainErrorLine(const IoFailure& failure);

// Called by the file layer before each buffer it moves and whenever a
// signal interrupts a wait (an open of a FIFO, a read of a slow input): the
// run installs its Ctrl-C check here, so that a break is noticed at once,
// also within a line that never ends, rather than when the next line does.
void SetInterruptHook(std::function<void()> hook);
void CheckInterrupt();

}  // namespace norvel
