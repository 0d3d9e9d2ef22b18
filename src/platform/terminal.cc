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

#include "platform/runtime.h"

namespace norvel {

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

RealMachine::RealMachine() {
  OpenStandardDescriptors();
  stdin_tty_ = ::isatty(0) == 1;
  bool stdout_tty = ::isatty(1) == 1;
  const char* term = std::getenv("TERM");
  ansi_ = stdout_tty && !(term != nullptr && std::strcmp(term, "dumb") == 0);

  InstallSignalHandlers();
  DrawsOnTerminal(ansi_);
  if (stdin_tty_) WantRawKeys();

  keys_ = std::make_unique<FdKeySource>(0, stdin_tty_);
  // Output to a file or a pipe has no width: its lines are never cut.
  int width = Console::kNoWidth, height = 25;
  int column = 1, row = 0;  // row 0: the console takes the last row
  struct winsize ws;
  if (stdout_tty && ::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
  } else if (stdout_tty) {
    width = 80;
  }
  if (ansi_) {
    // From the background the terminal is not asked: its answer would be
    // read by the foreground job, and the question could stop this one.
    if (!InForeground(1) || !QueryCursor(&column, &row)) {
      column = 1;
      row = 0;
    }
    sink_ = std::make_unique<AnsiSink>(out_, width, height);
  } else {
    sink_ = std::make_unique<PlainSink>(out_, height, stdout_tty);
  }
  console_ = std::make_unique<Console>(*sink_, *keys_, width, height, column, row);
  console_->WatchBreak(&g_break_requested);
  console_->WatchKeys([this](int* column_out, int* row_out) {
    if (!stdin_tty_ || InForeground(0)) return false;
    // A read from the background would wait for keys that go to the shell:
    // the job stops instead, as the terminal stops a reader, until `fg`.
    // Where the cursor stands then is known only by asking.
    ::kill(0, SIGTTIN);
    return ansi_ && InForeground(0) && QueryCursor(column_out, row_out);
  });
  console_->WatchTerminal(&g_terminal_changed, [](int* columns, int* rows) {
    struct winsize now;
    if (::ioctl(1, TIOCGWINSZ, &now) != 0 || now.ws_col == 0 || now.ws_row == 0) return false;
    *columns = now.ws_col;
    *rows = now.ws_row;
    return true;
  });
}

RealMachine::~RealMachine() { Restore(); }

void RealMachine::Restore() {
  if (console_) console_->Finish();
  DrawsOnTerminal(false);  // the sink has just written the colour and cursor back
  GiveTerminalBack();
}

// Asks the terminal where its cursor is ("ESC [ 6 n", answer "ESC [ r ; c R").
// The answer comes on the terminal's input: standard input when that is
// the terminal (already raw), else the terminal itself, opened for this
// one question, so that keys piped in do not hide where the output starts.
bool RealMachine::QueryCursor(int* column, int* row) {
  int fd = 0;
  struct termios before;
  bool own = !stdin_tty_ || !InForeground(0);
  if (own) {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!InForeground(fd)) {
      ::close(fd);
      return false;
    }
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
