// A read lease on the user's file that a destroying step takes away
// (fcntl F_SETLEASE): the kernel grants it only while no other program has
// the file open for writing, and while it is held, an open for writing or
// a cut by any other program breaks it before that program can write. No
// look can see a write that comes between the last look and the removal;
// a lease held from the look through the step can. Internal to the
// platform's file code.
#pragma once

#include <signal.h>

#include <string_view>

namespace norvel {

class ReadLease {
 public:
  enum State : unsigned char {
    kHeld,            // granted; Broken() tells whether it still holds
    kOpenForWriting,  // refused: another program has the file open for writing
    kNone,            // refused otherwise (another user's file without CAP_LEASE, a
                      // file system without leases, no descriptor): looks alone decide
  };

  // On the open descriptor `fd` (-1: none), told to the fault hook as `path`.
  ReadLease(int fd, std::string_view path);
  ~ReadLease();
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;

  State state() const { return state_; }
  // True once another program has opened the file for writing, or cut
  // it, since the lease was granted. The lease is given up at that moment
  // (the other program's open waits for it), so that program waits no
  // longer than the step it came into. While it is held, a stop
  // (SIGTSTP, SIGTTIN, SIGTTOU) waits: a stopped run would hold it.
  bool Broken() const;

 private:
  int fd_ = -1;
  State state_ = kNone;
  sigset_t before_{};  // the signal mask from before the lease
};

}  // namespace norvel
