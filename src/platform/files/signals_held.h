// No signal handler runs while one of these lives: the steps between a
// change of names and the decision that follows it go as one, and the
// cleanup never sees a name half made. Internal to the platform's file code.
#pragma once

#include <signal.h>

namespace norvel {

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace norvel
