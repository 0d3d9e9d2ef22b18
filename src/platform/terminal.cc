#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace norvel {

volatile std::sig_atomic_t g_break_requested = 0;

namespace {

// What the signal handlers need to put the terminal back; plain data, since
// a handler may only use async-signal-safe calls.
struct SavedTerminal {
  bool have_termios = false;
  struct termios termios;
  bool ansi = false;
} g_saved;

void RestoreRaw() {
  if (g_saved.ansi) {
    const char* seq = AnsiSink::RestoreSequence();
    ssize_t ignored = ::write(1, seq, std::strlen(seq));
    (void)ignored;
  }
  if (g_saved.have_termios) ::tcsetattr(0, TCSAFLUSH, &g_saved.termios);
}

void OnBreak(int) { g_break_requested = 1; }

void OnTerminate(int sig) {
  RemovePendingTempFile();
  RestoreRaw();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read must wake up
  ::sigaction(sig, &action, nullptr);
}

void EnterRawMode() {
  struct termios raw = g_saved.termios;
  // No echo, no line buffering, no CR translation; Ctrl-C still signals.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_lflag |= ISIG;
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
  // Ctrl-Z and Ctrl-\ would stop or kill the program with the terminal
  // still raw; here they are ordinary (ignored) keys.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
}

}  // namespace

int FdKeySource::ReadByte(int timeout_ms) {
  if (!pending_.empty()) {
    auto b = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return b;
  }
  if (pos_ < end_) return buffer_[pos_++];
  struct pollfd p = {fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? kInterrupted : kEnd;
  if (ready == 0) return kTimeout;
  ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? kInterrupted : kEnd;
  if (n == 0) return kEnd;
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  return buffer_[pos_++];
}

void FdKeySource::Discard() {
  pending_.clear();
  pos_ = end_ = 0;
  if (is_terminal_) ::tcflush(fd_, TCIFLUSH);
}

bool StandardErrorIsTheConsole() {
  struct stat out, err;
  return ::isatty(1) == 1 && ::isatty(2) == 1 && ::fstat(1, &out) == 0 && ::fstat(2, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

System::System() {
  stdin_tty_ = ::isatty(0) == 1;
  const char* term = std::getenv("TERM");
  ansi_ = ::isatty(1) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);

  if (stdin_tty_ && ::tcgetattr(0, &g_saved.termios) == 0) {
    g_saved.have_termios = true;
    EnterRawMode();
  }
  g_saved.ansi = ansi_;
  // A reader that went away (`norvel | head`) must not kill the program
  // with the terminal still raw; console output simply goes nowhere then.
  ::signal(SIGPIPE, SIG_IGN);
  Install(SIGINT, OnBreak);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);

  keys_ = std::make_unique<FdKeySource>(0, stdin_tty_);
  int width = 80, height = 25;
  int column = 1, row = 0;  // row 0: the console takes the last row
  if (ansi_) {
    struct winsize ws;
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      width = ws.ws_col;
      height = ws.ws_row;
    }
    if (!QueryCursor(&column, &row)) {
      column = 1;
      row = 0;
    }
    sink_ = std::make_unique<AnsiSink>(out_, width, height);
  } else {
    sink_ = std::make_unique<PlainSink>(out_, height, ::isatty(1) == 1);
  }
  console_ = std::make_unique<Console>(*sink_, *keys_, width, height, column, row);
  console_->WatchBreak(&g_break_requested);
}

System::~System() { Restore(); }

void System::Restore() {
  if (console_) console_->Finish();
  if (g_saved.have_termios) ::tcsetattr(0, TCSAFLUSH, &g_saved.termios);
  g_saved.have_termios = false;
  g_saved.ansi = false;
}

// Asks the terminal where its cursor is ("ESC [ 6 n", answer "ESC [ r ; c R").
// The answer comes on the terminal's input: standard input when that is
// the terminal (already raw), else the terminal itself, opened for this
// one question, so that keys piped in do not hide where the output starts.
bool System::QueryCursor(int* column, int* row) {
  int fd = 0;
  struct termios before;
  bool own = !stdin_tty_ || !g_saved.have_termios;
  if (own) {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::tcgetattr(fd, &before) != 0) {
      ::close(fd);
      return false;
    }
    struct termios raw = before;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  const char ask[] = "\x1b[6n";
  bool asked = ::write(own ? fd : 1, ask, sizeof ask - 1) == static_cast<ssize_t>(sizeof ask - 1);
  std::string got;
  bool answered = false;
  // A terminal answers at once; one that does not gets a short grace.
  for (int rounds = 0; asked && rounds < 64; ++rounds) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 300) <= 0) break;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    got.push_back(c);
    std::size_t start = got.rfind("\x1b[");
    int r = 0, col = 0;
    if (c == 'R' && start != std::string::npos &&
        std::sscanf(got.c_str() + start, "\x1b[%d;%dR", &r, &col) == 2) {
      got.erase(start);
      *row = r;
      *column = col;
      answered = true;
      break;
    }
  }
  if (own) {
    ::tcsetattr(fd, TCSANOW, &before);
    ::close(fd);
  } else {
    keys_->Unread(got);  // keys typed ahead of the answer
  }
  return answered;
}

}  // namespace norvel
