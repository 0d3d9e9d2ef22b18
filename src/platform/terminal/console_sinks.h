// The two ways the console reaches a real output: a terminal that
// understands ANSI/VT sequences, or plain text for pipes, files and dumb
// terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/console.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/foreground.h"
#include "platform/terminal/line_layout.h"

namespace norvel {

// Writes whole buffers to a file descriptor. A failed write does not stop
// the run (a closed pipe must not stop a conversion), but the first one
// is kept, so that the run's end can tell that its text was lost.
// A terminal spends its time on every write, and the progress row changes
// far faster than anyone can read it, so output goes out in frames:
// SendWhenDue writes what has gathered only when the last write is kGapMs
// old, SendNow writes it at once (before a key is awaited, at the end).
class FdOutput {
 public:
  static constexpr long long kGapMs = 40;
  using Clock = long long (*)();  // milliseconds, never going back

  // What reaches the terminal, `foreground` decides (none: all of it).
  explicit FdOutput(int fd, Clock now = SteadyMilliseconds, const Foreground* foreground = nullptr)
      : fd_(fd), now_(now), foreground_(foreground) {}
  ~FdOutput() {
    if (hold_ != kSending) Unpublish();
  }
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  void Append(std::string_view text) {
    if (!Shown()) return;
    if (hold_ != kSending) Unpublish();
    buffer_.append(text);
    if (hold_ != kSending) Publish();
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  // True when it wrote.
  bool SendWhenDue();
  void SendNow();
  // Text may be held back, for a terminating signal's way out to write
  // if the run ends before it goes. HoldFrames: frames wait, up to the
  // next SendNow. Hold: nothing is written, SendNow included, up to Release.
  void HoldFrames();
  void Hold();
  void Release();
  // A write now would start a new frame (never while nothing is shown).
  bool FrameDue() const { return Shown() && (!written_ || now_() - last_write_ >= kGapMs); }
  // Whether the foreground lets output reach the terminal; while it does
  // not, nothing is kept or written: the terminal belongs to another job.
  bool Shown() const { return foreground_ == nullptr || foreground_->MayDraw(); }

  static long long SteadyMilliseconds();
  // The reason of the first write that failed, 0 when none did. A reader
  // that went away (a closed pipe) asked for no more: no failure.
  int WriteFailure() const { return write_failure_; }

 private:
  int fd_;
  int write_failure_ = 0;
  Clock now_;
  long long last_write_ = 0;
  bool written_ = false;
  const Foreground* foreground_;
  std::string buffer_;
  enum Holding { kSending, kHoldingFrames, kHoldingAll };
  Holding hold_ = kSending;
  void StartHolding(Holding hold);
  // The held text, made known to the cleanup of a terminating signal and
  // withdrawn while it changes.
  void Publish();
  void Unpublish();
};

// A terminal whose cursor is moved only relative to where this program
// left it (carriage return, CUU, CUD, CUF, CUB): where the shell's cursor
// stood on the screen is never asked. The sink starts on the console's
// `row`; after a write into the last column terminals wait with the wrap,
// and between two writes a key may have been echoed, so the column then
// counts as unknown and the next move starts with a carriage return.
class AnsiSink : public ConsoleSink {
 public:
  // `colour` false: no colour sequence at all (NO_COLOR); `shapes` false:
  // no cursor-shape sequence (a terminal that does not declare it), the
  // cursor only hidden and shown; `autowrap` true: the terminal declares
  // the sequences that switch its wrap at the right margin off and on.
  AnsiSink(FdOutput& out, int width, int height, int row, bool colour = true, bool shapes = true,
           bool autowrap = false)
      : out_(out),
        colour_(colour),
        shapes_(shapes),
        autowrap_(autowrap),
        width_(width),
        height_(height),
        real_row_(row) {}

  void Put(int column, int row, std::uint8_t c, int color) override;
  void ScrollUp() override;
  void Cursor(int column, int row) override;
  void Shape(CursorLook look) override;
  void Bell() override;
  void ShowSoon() override;
  void ShowNow() override;
  void Finish() override;
  void Resume(int width, int height, int row) override;
  void ClearRow() override;
  void ClearBelow() override;
  void Row(int row, std::string_view cells, int color) override;
  void Frame(int row, std::string_view cells, int color) override;
  int FrameColumns(int width) const override { return autowrap_ ? width : FrameWidth(width); }
  bool ReachesRowsAbove() const override { return true; }
  bool FrameDue() const override { return out_.FrameDue(); }
  bool OutputFailed() const override { return out_.WriteFailure() != 0; }

  // Gives the terminal back as the shell expects it: its default colour
  // (when colours were used), the cursor visible in the terminal's own shape
  // (when shapes were used), its wrap at the right margin on (where a
  // frame may have switched it off). Each one written out: a signal
  // handler sends it.
  static const char* RestoreSequence(bool colour = true, bool shapes = true,
                                     bool autowrap = false) {
    static const char* const kSequences[8] = {
        "\x1b[?25h",
        "\x1b[0m\x1b[?25h",
        "\x1b[0 q\x1b[?25h",
        "\x1b[0m\x1b[0 q\x1b[?25h",
        "\x1b[?7h\x1b[?25h",
        "\x1b[?7h\x1b[0m\x1b[?25h",
        "\x1b[?7h\x1b[0 q\x1b[?25h",
        "\x1b[?7h\x1b[0m\x1b[0 q\x1b[?25h",
    };
    return kSequences[(autowrap ? 4 : 0) + (shapes ? 2 : 0) + (colour ? 1 : 0)];
  }

 private:
  void GoTo(int column, int row);
  void Move(int count, char final_byte);
  void Color(int color);
  void SendLook();
  // The cursor where the console wants it, in the look it asked for.
  void SettleCursor();

  FdOutput& out_;
  bool colour_;
  bool shapes_;
  bool autowrap_;
  int width_, height_;
  int real_column_ = 0;  // 0: not known
  bool drawn_ = false;   // a cell, a row or a scroll has been sent
  int real_row_;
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
// be seen before it is answered; before a key is read that is done on any
// output, since someone may be reading it through a pipe. A dumb terminal
// has no move but the carriage return, so its cursor is brought to the
// console's by writing the row up to it again.
class PlainSink : public ConsoleSink {
 public:
  PlainSink(FdOutput& out, int start_row, bool live = false)
      : out_(out), row_(start_row), live_(live) {}

  void Put(int column, int row, std::uint8_t c, int color) override;
  void Row(int row, std::string_view cells, int color) override;
  void ScrollUp() override { --row_; }
  void Cursor(int column, int row) override;
  void Shape(CursorLook) override {}
  void Bell() override;
  void ShowSoon() override;
  void ShowNow() override;
  void Prompt() override;
  void Finish() override;
  // A dumb terminal may show something else now; a pipe still holds what
  // it was given. The row held is the console's `row` now (a new size
  // numbers the rows anew).
  void Resume(int, int, int row) override {
    row_ = row;
    if (live_) shown_.clear();
    at_ = 0;
  }
  // Only a dumb terminal shows the progress row on its way.
  bool FrameDue() const override { return live_ && out_.FrameDue(); }
  bool OutputFailed() const override { return out_.WriteFailure() != 0; }

 private:
  void AdvanceTo(int row);
  void Show();  // the row as it stands now, over what was shown
  void PlaceCursor();
  void WriteRow();

  FdOutput& out_;
  int row_;
  bool live_;
  std::string line_;
  std::string shown_;
  std::size_t blanks_behind_ = 0;  // written after shown_ to cover a longer row
  int cursor_ = 1;                 // the console's cursor column in the row
  int at_ = 1;                     // the terminal's, as far as written (0: not known)
};

}  // namespace norvel
