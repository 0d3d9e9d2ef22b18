#include "platform/terminal/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/cleanup.h"
#include "platform/terminal/console_sinks.h"
#include "platform/terminal/foreground.h"

namespace norvel {

volatile std::sig_atomic_t g_break_requested = 0;
volatile std::sig_atomic_t g_terminal_changed = 0;

namespace {

struct SavedTerminal {
  volatile std::sig_atomic_t want_raw = 0;
  volatile std::sig_atomic_t raw = 0;  // our modes are set now
  volatile std::sig_atomic_t ansi = 0;
  volatile std::sig_atomic_t colour = 0;
  volatile std::sig_atomic_t shapes = 0;    // the terminal takes the cursor-shape sequence
  volatile std::sig_atomic_t autowrap = 0;  // a frame may switch its wrap off
  // The dialog's own terminal, when standard output is not it.
  volatile std::sig_atomic_t dialog_fd = -1;
  volatile std::sig_atomic_t dialog_colour = 0;
  volatile std::sig_atomic_t dialog_shapes = 0;
  volatile std::sig_atomic_t dialog_autowrap = 0;
  struct termios cooked;  // as the shell left them
} g_saved;

void TakeModes() {
  if (g_saved.want_raw == 0 || !KeyboardIsOurs(0)) return;
  struct termios now;
  if (::tcgetattr(0, &now) != 0) return;
  // Still ours, unless the shell put its own modes back while the program
  // was stopped (SIGSTOP cannot be caught): those are the ones to restore.
  if (g_saved.raw != 0 && (now.c_lflag & ICANON) == 0) return;
  g_saved.cooked = now;
  struct termios raw = now;
  // No echo, no line buffering, no CR translation; Ctrl-C still signals.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_lflag |= ISIG;
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
  // Ctrl-Z and Ctrl-\ are ordinary (ignored) keys in the dialog; a stop
  // sent from outside is still handled below.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(0, TCSANOW, &raw) == 0) g_saved.raw = 1;
}

void GiveModesBack() {
  // TCSANOW, not TCSAFLUSH: keys typed meanwhile go on to the shell.
  if (g_saved.raw != 0 && ::tcsetattr(0, TCSANOW, &g_saved.cooked) == 0) g_saved.raw = 0;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A stop from the background writes the colour back: that write must not
  // stop the program on its own (SIGTTOU with `stty tostop`).
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read must wake up
  ::sigaction(sig, &action, nullptr);
}

void OnBreak(int) { g_break_requested = 1; }

void OnResize(int) { g_terminal_changed = 1; }

// Continued: by SIGCONT, or at once when the system dropped the stop.
void GoOn(bool after_a_stop = true) {
  TheForeground().Continued(after_a_stop);
  TakeModes();
  g_terminal_changed = 1;  // colour, cursor and shape are drawn afresh
}

void OnContinue(int) {
  int saved_errno = errno;
  GoOn();
  errno = saved_errno;
}

// Stopped from outside (kill -TSTP, or the shell), or for reading or
// setting the terminal from the background (SIGTTIN, SIGTTOU): the
// terminal goes back to the shell first; the stop itself is the default
// action, taken here.
void OnStop(int sig) {
  int saved_errno = errno;
  GiveTerminalBack();
  TheForeground().Stopping();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);  // the stop happens here
  // Still stopped after it: no SIGCONT came, as the system dropped the stop
  // (see foreground.h), and the terminal was given back for nothing.
  if (TheForeground().StopDropped()) GoOn(false);
  Install(sig, OnStop);  // continued: SIGCONT takes the modes again
  errno = saved_errno;
}

// Every way the system ends the program passes here: what the parts
// registered is undone (a half-written temporary file, the terminal), then
// the signal ends the process with its usual status.
void OnTerminate(int sig) {
  RunCleanups();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when the handler returns
}

// Signals whose default action ends the process. SIGINT is Ctrl-C and
// ends the run in order; SIGPIPE is ignored (console output to a reader
// that went away simply goes nowhere), and so is SIGXFSZ: a write beyond
// the file size limit (ulimit -f) then fails with EFBIG and is told as
// the write's run-time error, the input kept, as on a full disk.
const int kTerminating[] = {SIGHUP,    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                            SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
                            SIGSTKFLT,
#endif
#ifdef SIGPWR
                            SIGPWR,
#endif
                            SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};

}  // namespace

void WantRawKeys() {
  g_saved.want_raw = 1;
  TakeModes();
}

void NoMoreRawKeys() {
  g_saved.want_raw = 0;
  GiveModesBack();
}

void DrawsOnTerminal(bool on, bool colour, bool shapes, bool autowrap) {
  g_saved.ansi = on ? 1 : 0;
  g_saved.colour = colour ? 1 : 0;
  g_saved.shapes = shapes ? 1 : 0;
  g_saved.autowrap = autowrap ? 1 : 0;
}

void DialogDrawsOnTerminal(int fd, bool colour, bool shapes, bool autowrap) {
  g_saved.dialog_colour = colour ? 1 : 0;
  g_saved.dialog_shapes = shapes ? 1 : 0;
  g_saved.dialog_autowrap = autowrap ? 1 : 0;
  g_saved.dialog_fd = fd;
}

namespace {

void WriteRestore(int fd, bool colour, bool shapes, bool autowrap) {
  const char* seq = AnsiSink::RestoreSequence(colour, shapes, autowrap);
  ssize_t ignored = ::write(fd, seq, std::strlen(seq));
  (void)ignored;
}

}  // namespace

void GiveTerminalBack() {
  // The dialog's terminal is the one the foreground follows while it exists.
  if (TheForeground().MayGiveBack()) {
    if (const int fd = g_saved.dialog_fd; fd >= 0) {
      WriteRestore(fd, g_saved.dialog_colour != 0, g_saved.dialog_shapes != 0,
                   g_saved.dialog_autowrap != 0);
    }
    if (g_saved.ansi != 0) {
      WriteRestore(1, g_saved.colour != 0, g_saved.shapes != 0, g_saved.autowrap != 0);
    }
  }
  GiveModesBack();
}

void InstallSignalHandlers() {
  AddCleanup(GiveTerminalBack);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  Install(SIGINT, OnBreak);
  Install(SIGWINCH, OnResize);
  Install(SIGCONT, OnContinue);
  Install(SIGTSTP, OnStop);
  Install(SIGTTIN, OnStop);
  Install(SIGTTOU, OnStop);
  for (int sig : kTerminating) Install(sig, OnTerminate);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnTerminate);
}

}  // namespace norvel
