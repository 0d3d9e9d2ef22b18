// Whether this program may use its terminal now: the one place that knows.
// A job shares the terminal with the shell and its other jobs; only the
// foreground job may draw on it and read its keys. The signal handlers
// move the state, the console, its output and the key source ask it.
//
//                      SIGTSTP, SIGTTIN, SIGTTOU
//            +---------------------------------------+
//            |                                       v
//   start -> Front <------ SIGCONT, in front ----- Stopped
//            |   ^                                 |   ^
//    asked   |   | asked again: in front           |   |
//    after a |   | (`fg` of a running job          |   |
//    change: |   | sends no signal)                |   |
//    behind  v   |                                 |   |
//            Behind <----- SIGCONT, behind --------+   |
//            |   |                                     |
//            |   +-------------------------------------+
//            |          SIGTSTP, SIGTTIN, SIGTTOU
//            | the run ends
//            v
//            Leaving
//
// A stop can be dropped: the system does not stop an orphaned process
// group (one with no parent in its session: a session of its own, as
// `su -c` and `setsid` start, or the very process of a terminal). No
// SIGCONT comes then; the stop's handler goes on at once as if one had.
//
// A change is a new size (SIGWINCH) or a SIGCONT; the console asks after
// each, and on every operation while Behind.
//
// What each state allows:
//   Front    the console draws (a job started with `&` is Front until told
//            otherwise: it writes as background jobs do); on the way out
//            the colour and cursor are given back.
//   Behind   continued in the background: the screen is another job's and
//            was given back at the stop; nothing is drawn or kept to draw,
//            the way out writes nothing unless the terminal says front
//            again. The console asks again on every operation, and every
//            kAskEveryMs while it waits for a key.
//   Stopped  the terminal was given back (the shell's modes, colour and
//            cursor) just before the stop; nothing runs.
//   Leaving  the run ended Behind: its last lines go out below the shell's
//            cursor, as those of a job started with `&` do, and the sink's
//            closing sequence with them; nothing else.
//
// The keys follow the terminal of standard input, asked each time: in
// every state a key is read only where the read does not stop the job
// (ReadingWouldStop); from the background it would, so a first read
// stops it on purpose instead (StopUntilTheKeyboardIsOurs). Its modes are
// set and its keys flushed only while this job is its foreground job
// (KeyboardIsOurs). A terminal that is not this session's stops no
// reader: its keys are read as they come, and its modes, not this job's
// to change, stay as they are.
//
// Everything the handlers call works on plain data and system calls only.
#pragma once

#include <csignal>

namespace norvel {

class Foreground {
 public:
  enum State : int { kFront, kBehind, kStopped, kLeaving };
  // Whether this job is in the foreground of the terminal it draws on.
  using Query = bool (*)();
  // How often a key read asks, Behind, whether `fg` brought the job back.
  static constexpr int kAskEveryMs = 100;

  // No query: always in front (a file, a pipe, a model of the screen).
  constexpr explicit Foreground(Query in_front = nullptr) : in_front_(in_front) {}
  Foreground(const Foreground&) = delete;
  Foreground& operator=(const Foreground&) = delete;

  State state() const { return static_cast<State>(state_); }
  bool Behind() const { return state_ == kBehind; }

  // What each state allows, as the table above says: the console, its
  // output and the signal handlers ask these, never the state itself.
  //
  // Whether what the console draws reaches the terminal.
  bool MayDraw() const { return state_ == kFront || state_ == kLeaving; }
  // Whether the colour and cursor are to be given back on the way out:
  // Behind (and Leaving, whose sink closes on its own) they were given
  // back at the stop, unless the terminal says front again.
  bool MayGiveBack() const { return (state_ != kBehind && state_ != kLeaving) || InFront(); }
  // Whether the terminal is to be asked again on every operation: Behind,
  // since `fg` of a running job sends no signal.
  bool AskOnEveryOperation() const { return state_ == kBehind; }
  // How long a key read may wait before the terminal is asked again:
  // Behind kAskEveryMs, otherwise no limit (-1).
  int KeyWaitMs() const { return state_ == kBehind ? kAskEveryMs : -1; }
  // Whether the run's last lines go out below the shell's cursor, as a
  // background job's do, at the run's end: it ends Behind.
  bool EndsBelowTheShell() const { return state_ == kBehind; }
  // Asked by the stop's handler once the stop was raised: still Stopped,
  // no SIGCONT came, as the system dropped the stop.
  bool StopDropped() const { return state_ == kStopped; }

  // From the signal handlers: the job is about to stop; continued (false:
  // the system dropped the stop, and nobody else wrote on the screen).
  void Stopping() { state_ = kStopped; }
  void Continued(bool after_a_stop = true) {
    if (after_a_stop && state_ == kStopped) returns_ = returns_ + 1;
    state_ = InFront() ? kFront : kBehind;
  }
  // How often the job went on after a stop: each time, the shell may have
  // written below what the console drew.
  long Returns() const { return returns_; }
  // From the console, after a change (or, Behind, on every operation):
  // the terminal is asked again. True when the state changed.
  bool AskAgain();
  // The run ends: Behind, its last lines are told all the same.
  void Leave() {
    if (state_ == kBehind) state_ = kLeaving;
  }

 private:
  bool InFront() const { return in_front_ == nullptr || in_front_(); }

  volatile std::sig_atomic_t state_ = kFront;
  volatile std::sig_atomic_t returns_ = 0;
  Query in_front_;
};

// The real terminal's foreground, moved by the signal handlers. It asks
// the terminal the console draws on, once FollowTheScreen has named its
// descriptor; none (-1: a file, a pipe) is always in front, and so is a
// terminal that is not this session's (under `su -c` or `setsid`), where
// no job control applies to this job.
Foreground& TheForeground();
void FollowTheScreen(int fd);
// The foreground that output to `fd` follows: TheForeground for a
// terminal; none for a file or a pipe, which is no job's screen and so is
// always in front.
Foreground* ForegroundOf(int fd);

// True when this process group is the foreground group of terminal `fd`:
// only then are its keys this job's to flush, and its modes to change.
bool KeyboardIsOurs(int fd);
// True when reading terminal `fd` would stop this job: it is this
// session's terminal, and another job is in its foreground.
bool ReadingWouldStop(int fd);
// Keys are wanted from the terminal on standard input: from the background
// the job stops now, as the terminal stops a reader, until `fg` (the stop
// gives the colour and cursor back first).
void StopUntilTheKeyboardIsOurs();

}  // namespace norvel
