#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/io_error.h"
#include "platform/base/runtime.h"
#include "platform/terminal/foreground.h"
#include "platform/terminal/routing.h"
#include "platform/terminal/standard_error.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminfo.h"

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

Drawing DrawingFor(bool stdout_tty, const char* term, const char* no_color) {
  if (!stdout_tty) return Drawing::kPlain;
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return Drawing::kDumb;
  return no_color != nullptr && *no_color != '\0' ? Drawing::kMono : Drawing::kColour;
}

namespace {

bool Ansi(Drawing drawing) { return drawing == Drawing::kMono || drawing == Drawing::kColour; }

std::vector<std::string> Folders() {
  return TerminfoFolders(std::getenv("TERMINFO"), std::getenv("HOME"),
                         std::getenv("TERMINFO_DIRS"));
}

bool ShapesFor(Drawing drawing, const char* term) {
  return Ansi(drawing) && TakesCursorShapes(term, Folders());
}

// Whether a frame may switch the terminal's wrap off (see AnsiSink::Frame).
bool AutowrapFor(Drawing drawing, const char* term) {
  return Ansi(drawing) && TakesAutowrapModes(term, Folders());
}

// A console on terminal `fd` (or a file), drawn as `drawing` says. It
// starts in column 1 of the bottom row: every line end then scrolls in the
// model, which, told to the terminal as a line feed, keeps its rows where
// the model has them relative to its cursor, wherever that stood.
std::unique_ptr<Console> MakeConsole(FdOutput& out, int fd, Drawing drawing, bool shapes,
                                     bool autowrap, KeySource& keys,
                                     std::unique_ptr<ConsoleSink>& sink) {
  // Output to a file or a pipe has no width: its lines are never cut.
  int width = Console::kNoWidth, height = 25;
  struct winsize ws;
  if (drawing != Drawing::kPlain) {
    width = 80;
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      width = ws.ws_col;
      height = ws.ws_row;
    }
  }
  if (Ansi(drawing)) {
    sink = std::make_unique<AnsiSink>(out, width, height, height, drawing == Drawing::kColour,
                                      shapes, autowrap);
  } else {
    sink = std::make_unique<PlainSink>(out, height, drawing == Drawing::kDumb);
  }
  return std::make_unique<Console>(*sink, keys, width, height, 1, height);
}

// The terminal the keys come from, opened for writing, when standard
// output is not that terminal; -1 otherwise, or when it cannot be opened.
int OpenKeysTerminal() {
  struct stat in, out;
  if (::isatty(0) != 1 || ::fstat(0, &in) != 0) return -1;
  if (::isatty(1) == 1 && ::fstat(1, &out) == 0 && out.st_rdev == in.st_rdev) return -1;
  const char* own = ::ttyname(0);
  for (const char* name : {own, "/dev/tty"}) {
    if (name == nullptr) continue;
    int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_rdev == in.st_rdev) return fd;
    if (fd >= 0) ::close(fd);
  }
  return -1;
}

// True when the keys come from a terminal and standard output is neither
// a file nor a terminal: its reader (`tee`, a pager) may write what it gets
// onto the keys' terminal at any time.
bool StandardOutputMayShowHere() {
  struct stat out;
  return ::isatty(0) == 1 && ::isatty(1) != 1 && ::fstat(1, &out) == 0 && !S_ISREG(out.st_mode);
}

}  // namespace

RealMachine::RealMachine() {
  OpenStandardDescriptors();
  stdin_tty_ = ::isatty(0) == 1;
  // Until the run knows whether it asks its dialog on the keys' terminal,
  // no frame of it goes through a pipe that may end on that terminal; the
  // first wait of a run without the dialog sends it all.
  if (StandardOutputMayShowHere()) out_.HoldFrames();
  const char* term = std::getenv("TERM");
  const bool stdout_tty = ::isatty(1) == 1;
  Drawing drawing = DrawingFor(stdout_tty, term, std::getenv("NO_COLOR"));
  shapes_ = ShapesFor(drawing, term);
  const bool autowrap = AutowrapFor(drawing, term);
  FollowTheScreen(stdout_tty ? 1 : -1);
  InstallSignalHandlers();
  DrawsOnTerminal(Ansi(drawing), drawing == Drawing::kColour, shapes_, autowrap);
  keys_ = std::make_unique<FdKeySource>(0, stdin_tty_);
  // The modes are left alone until keys are read.
  console_ = MakeConsole(out_, 1, drawing, shapes_, autowrap, *keys_, sink_);
  WatchSignals(*console_, 1);
}

Console& RealMachine::DialogConsole() {
  if (dialog_) return *dialog_;
  if (dialog_fd_ == -2 || (dialog_fd_ = OpenKeysTerminal()) < 0) {
    dialog_fd_ = -2;  // asked once
    return *console_;
  }
  // The dialog waits for keys on the other console: what the run wrote
  // so far (the banner) is in its file before that, as before any wait.
  // What reads a pipe may show it on this very terminal, whenever it gets
  // to it (`| tee log`, a pager): there it waits until the dialog is done,
  // so that none of it lands in the middle of the dialog, which shows the
  // banner itself (see run.cc).
  if (StandardOutputMayShowHere()) {
    out_.Hold();
  } else {
    console_->ShowNow();
  }
  const char* term = std::getenv("TERM");
  Drawing drawing = DrawingFor(true, term, std::getenv("NO_COLOR"));
  const bool shapes = ShapesFor(drawing, term);
  const bool autowrap = AutowrapFor(drawing, term);
  if (Ansi(drawing)) {
    DialogDrawsOnTerminal(dialog_fd_, drawing == Drawing::kColour, shapes, autowrap);
  }
  // Standard output is no terminal: the foreground is the dialog's.
  FollowTheScreen(dialog_fd_);
  dialog_out_ = std::make_unique<FdOutput>(dialog_fd_, FdOutput::SteadyMilliseconds,
                                           ForegroundOf(dialog_fd_));
  dialog_ = MakeConsole(*dialog_out_, dialog_fd_, drawing, shapes, autowrap, *keys_, dialog_sink_);
  WatchSignals(*dialog_, dialog_fd_, [this] { out_.Release(); });
  // In the colour the run writes in by now.
  if (console_->TextColor() >= 0) dialog_->SetTextColor(console_->TextColor());
  // A file has no size to follow; the terminal's changes are the dialog's.
  if (::isatty(1) != 1) console_->WatchTerminal(nullptr, {});
  return *dialog_;
}

void RealMachine::WatchSignals(Console& console, int fd, std::function<void()> done_with_keys) {
  console.WatchBreak(&g_break_requested);
  console.WatchKeys(
      [this] {
        if (!stdin_tty_) return;
        WantRawKeys();
        // A read from the background would wait for keys that go to the
        // shell.
        StopUntilTheKeyboardIsOurs();
      },
      [done_with_keys] {
        NoMoreRawKeys();
        if (done_with_keys) done_with_keys();
      });
  console.WatchTerminal(
      &g_terminal_changed,
      [fd](int* columns, int* rows) {
        struct winsize now;
        if (::ioctl(fd, TIOCGWINSZ, &now) != 0 || now.ws_col == 0 || now.ws_row == 0) return false;
        *columns = now.ws_col;
        *rows = now.ws_row;
        return true;
      },
      ForegroundOf(fd));
}

RealMachine::~RealMachine() {
  Restore();
  if (dialog_fd_ >= 0) ::close(dialog_fd_);
}

int RealMachine::End(int status) {
  Restore();
  const int failure = out_.WriteFailure();
  if (failure == 0 || status != 0) return status;
  if (RouteFor(Line::kLast, SeeOutlets(*console_)).error != ErrorWay::kNone) {
    TellStandardError(std::string("norvel: cannot write standard output: ") +
                      std::strerror(failure));
  }
  return MapErrno(failure, IoOp::kWrite);
}

void RealMachine::Restore() {
  if (dialog_) dialog_->Finish();
  // Still held: a run that never waited, or a dialog that read no key.
  out_.Release();
  if (console_) console_->Finish();
  // The sinks have just written the colour and cursor back.
  DialogDrawsOnTerminal(-1);
  DrawsOnTerminal(false);
  GiveTerminalBack();
}

}  // namespace norvel
