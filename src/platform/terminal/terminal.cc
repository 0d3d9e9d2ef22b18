#include "platform/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/base/runtime.h"
#include "platform/terminal/foreground.h"
#include "platform/terminal/terminal_modes.h"

namespace norvel {

int FdKeySource::ReadByte(int timeout_ms) {
  if (pos_ < end_) return buffer_[pos_++];
  struct pollfd p = {fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? kInterrupted : kEnd;
  if (ready == 0) return kTimeout;
  if (timeout_ms >= 0 && is_terminal_ && ReadingWouldStop(fd_)) {
    // Keys typed while the job waits in the background are the shell's:
    // reading them would stop the job, even as `fg` brings it back.
    ::poll(nullptr, 0, timeout_ms);
    return kTimeout;
  }
  // From a terminal one byte at a time: what is typed beyond the dialog's
  // last key stays in the terminal for the shell.
  ssize_t n = ::read(fd_, buffer_, is_terminal_ ? 1 : sizeof buffer_);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? kInterrupted : kEnd;
  if (n == 0) return kEnd;
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  return buffer_[pos_++];
}

void FdKeySource::Discard() {
  pos_ = end_ = 0;
  // From the background the flush would stop the job (SIGTTOU).
  if (is_terminal_ && KeyboardIsOurs(fd_)) ::tcflush(fd_, TCIFLUSH);
}

bool StandardErrorIsTheConsole() {
  struct stat out, err;
  return ::isatty(1) == 1 && ::isatty(2) == 1 && ::fstat(1, &out) == 0 && ::fstat(2, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

Drawing DrawingFor(bool stdout_tty, const char* term, const char* no_color) {
  if (!stdout_tty) return Drawing::kPlain;
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return Drawing::kDumb;
  return no_color != nullptr && *no_color != '\0' ? Drawing::kMono : Drawing::kColour;
}

RealMachine::RealMachine() {
  OpenStandardDescriptors();
  stdin_tty_ = ::isatty(0) == 1;
  const bool stdout_tty = ::isatty(1) == 1;
  Drawing drawing = DrawingFor(stdout_tty, std::getenv("TERM"), std::getenv("NO_COLOR"));
  FollowTheScreen(stdout_tty ? 1 : -1);
  InstallSignalHandlers();
  DrawsOnTerminal(drawing == Drawing::kMono || drawing == Drawing::kColour,
                  drawing == Drawing::kColour);
  keys_ = std::make_unique<FdKeySource>(0, stdin_tty_);
  MakeConsole(drawing);
  WatchSignals();
}

// The console starts in column 1 of the bottom row: every line end then
// scrolls in the model, which, told to the terminal as a line feed, keeps
// its rows where the model has them relative to its cursor, wherever that
// stood. The modes are left alone until keys are read.
void RealMachine::MakeConsole(Drawing drawing) {
  // Output to a file or a pipe has no width: its lines are never cut.
  int width = Console::kNoWidth, height = 25;
  struct winsize ws;
  if (drawing != Drawing::kPlain) {
    width = 80;
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      width = ws.ws_col;
      height = ws.ws_row;
    }
  }
  if (drawing == Drawing::kMono || drawing == Drawing::kColour) {
    sink_ = std::make_unique<AnsiSink>(out_, width, height, height, drawing == Drawing::kColour);
  } else {
    sink_ = std::make_unique<PlainSink>(out_, height, drawing == Drawing::kDumb);
  }
  console_ = std::make_unique<Console>(*sink_, *keys_, width, height, 1, height);
}

void RealMachine::WatchSignals() {
  console_->WatchBreak(&g_break_requested);
  console_->WatchKeys(
      [this] {
        if (!stdin_tty_) return;
        WantRawKeys();
        // A read from the background would wait for keys that go to the
        // shell.
        StopUntilTheKeyboardIsOurs();
      },
      [] { NoMoreRawKeys(); });
  console_->WatchTerminal(
      &g_terminal_changed,
      [](int* columns, int* rows) {
        struct winsize now;
        if (::ioctl(1, TIOCGWINSZ, &now) != 0 || now.ws_col == 0 || now.ws_row == 0) return false;
        *columns = now.ws_col;
        *rows = now.ws_row;
        return true;
      },
      &TheForeground());
}

RealMachine::~RealMachine() { Restore(); }

void RealMachine::Restore() {
  if (console_) console_->Finish();
  DrawsOnTerminal(false);  // the sink has just written the colour and cursor back
  GiveTerminalBack();
}

}  // namespace norvel
