// The two ways the console reaches a real output: a terminal that
// understands ANSI/VT sequences, or plain text for pipes, files and dumb
// terminals.
#pragma once

#include <string>

#include "platform/console.h"

namespace norvel {

// Writes whole buffers to a file descriptor; console output errors are not
// the program's concern (a closed pipe must not stop a conversion).
// A terminal spends its time on every write, and the progress row changes
// far faster than anyone can read it, so Flush sends what has gathered at
// most every kGapMs; FlushNow sends it at once (before a key is awaited,
// at the end).
class FdOutput {
 public:
  static constexpr long long kGapMs = 40;
  using Clock = long long (*)();  // milliseconds, never going back

  explicit FdOutput(int fd, Clock now = SteadyMilliseconds) : fd_(fd), now_(now) {}
  void Append(std::string_view text) { buffer_.append(text); }
  void Append(char c) { buffer_.push_back(c); }
  void Flush();
  void FlushNow();

  static long long SteadyMilliseconds();

 private:
  int fd_;
  Clock now_;
  long long last_write_ = 0;
  bool written_ = false;
  std::string buffer_;
};

class AnsiSink : public ConsoleSink {
 public:
  AnsiSink(FdOutput& out, int width, int height) : out_(out), width_(width), height_(height) {}

  void Put(int column, int row, std::uint8_t c, int color) override;
  void ScrollUp() override;
  void Cursor(int column, int row) override;
  void Shape(CursorLook look) override;
  void Bell() override;
  void Flush() override;
  void Present() override;
  void Finish() override;
  void Adopt(int width, int height) override;

  // Gives the terminal back as the shell expects it: its default colour,
  // the cursor visible in the terminal's own shape.
  static const char* RestoreSequence() { return "\x1b[0m\x1b[0 q\x1b[?25h"; }

 private:
  void GoTo(int column, int row);
  void Color(int color);

  FdOutput& out_;
  int width_, height_;
  // Where the terminal's cursor really is; after a write into the last
  // column terminals wait with the wrap, so the place counts as unknown.
  bool known_ = false;
  int real_column_ = 0, real_row_ = 0;
  int want_column_ = 1, want_row_ = 1;
  int color_ = -1;
  bool color_known_ = false;
  // The look asked for and the one the terminal shows: a cursor is shown
  // only once it stands in its place, never on its way there.
  CursorLook look_ = CursorLook::kBlock;
  CursorLook shown_look_ = CursorLook::kBlock;
  bool look_known_ = false;  // shown_look_ is what the terminal shows
  bool look_set_ = false;    // the program has chosen a look at all
  bool look_due_ = false;    // look_ still to be sent
};

// Keeps the current row in memory and writes it out (trailing blanks
// removed) when the cursor goes to a later row or the program ends, so the
// text reads as the screen would at the end, with no escape byte at all.
// On a dumb terminal (`live`) the row in progress is also shown whenever
// the console waits, redrawn with a carriage return, so that a prompt can
// be seen before it is answered.
class PlainSink : public ConsoleSink {
 public:
  PlainSink(FdOutput& out, int start_row, bool live = false)
      : out_(out), row_(start_row), live_(live) {}

  void Put(int column, int row, std::uint8_t c, int color) override;
  void ScrollUp() override { --row_; }
  void Cursor(int column, int row) override;
  void Shape(CursorLook) override {}
  void Bell() override {}
  void Flush() override;
  void Present() override;
  void Finish() override;

 private:
  void AdvanceTo(int row);
  void Show();  // live: the row as it stands now, over what was shown

  FdOutput& out_;
  int row_;
  bool live_;
  std::string line_;
  std::string shown_;
};

}  // namespace norvel
