// The real terminal: its line discipline, its size, what the user wants of
// escapes (TERM, NO_COLOR), and the signals that must leave it as it was
// found.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/terminal/console.h"
#include "platform/terminal/console_sinks.h"
#include "platform/terminal/foreground.h"
#include "platform/terminal/speaker.h"

namespace norvel {

// Keys from a file descriptor: a terminal in raw mode, or a pipe or file
// whose bytes are keys as they come.
class FdKeySource : public KeySource {
 public:
  FdKeySource(int fd, bool is_terminal) : fd_(fd), is_terminal_(is_terminal) {}
  int ReadByte(int timeout_ms) override;
  void Discard() override;
  bool FromTerminal() const override { return is_terminal_; }

 private:
  int fd_;
  bool is_terminal_;
  unsigned char buffer_[4096];
  std::size_t pos_ = 0, end_ = 0;
};

// How the console draws on standard output.
enum class Drawing {
  kPlain,   // a file or a pipe: rows as they read at the end
  kDumb,    // a terminal that takes no escape sequence (TERM unset, empty, dumb)
  kMono,    // escape sequences, but no colour (NO_COLOR)
  kColour,  // escape sequences and colour
};
Drawing DrawingFor(bool stdout_tty, const char* term, const char* no_color);

// The real terminal, keyboard and speaker behind a run's Machine (tests pass
// models instead), started once by main and restored when it goes away.
class RealMachine {
 public:
  RealMachine();
  ~RealMachine();
  RealMachine(const RealMachine&) = delete;
  RealMachine& operator=(const RealMachine&) = delete;

  Console& console() { return *console_; }
  CountingSpeakerPort& speaker() { return speaker_; }
  // The console of the terminal the keys are typed on, when standard output
  // is not that terminal (`norvel > log`): the dialog is drawn there, as a
  // password prompt is. Made at the first call, so that a run that asks
  // nothing never writes to the terminal; `console()` when there is none.
  Console& DialogConsole();

  // Puts the terminal back as it was found (also called from signal handlers'
  // path through the saved state; safe to call twice).
  void Restore();
  // The run's end, after Restore: a run that ended well but whose text
  // could not all be written (a full disk behind `> log`) ends with the
  // write's run-time error instead, told on standard error.
  int End(int status);

 private:
  // `done_with_keys`: what else follows when the console gives the keys back.
  void WatchSignals(Console& console, int fd, std::function<void()> done_with_keys = {});

  bool stdin_tty_ = false;
  bool shapes_ = false;  // the terminal takes the cursor-shape sequence
  // A file or a pipe on standard output is no job's screen: only a
  // terminal there follows the foreground, also once the dialog drew on
  // the keys' terminal.
  FdOutput out_{1, FdOutput::SteadyMilliseconds, ForegroundOf(1)};
  std::unique_ptr<FdKeySource> keys_;
  std::unique_ptr<ConsoleSink> sink_;
  std::unique_ptr<Console> console_;
  CountingSpeakerPort speaker_;
  // The dialog's own terminal, when it is not standard output's.
  int dialog_fd_ = -1;
  std::unique_ptr<FdOutput> dialog_out_;
  std::unique_ptr<ConsoleSink> dialog_sink_;
  std::unique_ptr<Console> dialog_;
};

}  // namespace norvel
