/*
 * Carries console output to a file descriptor, either as ANSI sequences or as plain lines. Both
 * sinks append to an FdOutput, whose Flush may hold bytes back while FlushNow writes them.
 * AnsiSink compares what the terminal is known to show with what is wanted and sends only the
 * difference. PlainSink builds one row in memory and releases it once the console moves to a later
 * row.
 */
#include "platform/console_sinks.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace norvel {
namespace {

// SGR foreground codes for the 16 PC colours.
constexpr int kSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace

long long FdOutput::SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The first flush goes through whatever last_write_ holds, because written_ is still false. After
// that, a flush 10 ms after a write leaves its bytes in the buffer; no timer sends them, so they
// wait for a later Flush or FlushNow.
void FdOutput::Flush() {
  if (buffer_.empty()) return;
  // A large pile goes out anyway, so the buffer stays small.
  if (written_ && now_() - last_write_ < kGapMs && buffer_.size() < 64 * 1024) return;
  FlushNow();
}

void FdOutput::FlushNow() {
  if (buffer_.empty()) return;
  last_write_ = now_();
  written_ = true;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The clear below drops whatever could not be written, so a broken output does not leave its
    // bytes behind in the buffer.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void AnsiSink::GoTo(int column, int row) {
  if (known_ && real_column_ == column && real_row_ == row) return;
  char seq[32];
  std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column);
  out_.Append(seq);
  known_ = true;
  real_column_ = column;
  real_row_ = row;
}

void AnsiSink::Color(int color) {
  if (color_known_ && color == color_) return;
  char seq[32];
  if (color < 0) {
    std::snprintf(seq, sizeof seq, "\x1b[39;25m");
  } else {
    // Colours from 16 up reuse the 16 foregrounds with blinking on: 20 gives 5 and kSgr[4], which
    // is 31.
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dm", color > 15 ? 5 : 25, kSgr[color % 16]);
  }
  out_.Append(seq);
  color_ = color;
  color_known_ = true;
}

void AnsiSink::Put(int column, int row, std::uint8_t c, int color) {
  Color(color);
  GoTo(column, row);
  // A byte above 127 is no character of its own on a UTF-8 terminal and
  // would break the cell model; it is shown as a question mark.
  out_.Append(c < 128 ? static_cast<char>(c) : '?');
  if (column >= width_) {
    known_ = false;
  } else {
    ++real_column_;
  }
  want_column_ = column;
  want_row_ = row;
}

void AnsiSink::ScrollUp() {
  // A line feed on the bottom row scrolls the terminal as the model does.
  GoTo(1, height_);
  out_.Append('\n');
  known_ = false;
}

void AnsiSink::Cursor(int column, int row) {
  // Only noted here; Flush sends the position, so several moves in a row cost one sequence.
  want_column_ = column;
  want_row_ = row;
}

void AnsiSink::Shape(CursorLook look) {
  look_ = look;
  look_set_ = true;
  // Asking for the look already shown sends nothing, and also cancels a different look that was
  // still waiting.
  look_due_ = !look_known_ || shown_look_ != look;
  if (look_due_ && look == CursorLook::kHidden) {
    out_.Append("\x1b[?25l");  // hidden at once, before anything is drawn
    shown_look_ = look;
    look_known_ = true;
    look_due_ = false;
  }
}

void AnsiSink::Bell() { out_.Append('\a'); }

void AnsiSink::Flush() {
  GoTo(want_column_, want_row_);
  if (look_due_) {
    switch (look_) {
      case CursorLook::kHidden: out_.Append("\x1b[?25l"); break;
      case CursorLook::kUnderline: out_.Append("\x1b[4 q\x1b[?25h"); break;
      case CursorLook::kBlock: out_.Append("\x1b[2 q\x1b[?25h"); break;
    }
    shown_look_ = look_;
    look_known_ = true;
    look_due_ = false;
  }
  out_.Flush();
}

void AnsiSink::Present() {
  Flush();
  out_.FlushNow();
}

void AnsiSink::Finish() {
  Flush();
  out_.Append(RestoreSequence());
  out_.FlushNow();
  // The restore sequence has changed colour and cursor shape, so both count as unknown and later
  // drawing sends them again.
  color_known_ = false;
  look_known_ = false;
  look_due_ = look_set_;
}

void AnsiSink::Adopt(int width, int height) {
  width_ = width;
  height_ = height;
  known_ = false;
  color_known_ = false;
  look_known_ = false;
  // A look chosen earlier is sent again at the next flush; if none was chosen, the terminal keeps
  // its own.
  look_due_ = look_set_;
}

namespace {

std::string Trimmed(const std::string& line) {
  std::size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

}  // namespace

void PlainSink::Show() {
  std::string text = Trimmed(line_);
  if (text == shown_) return;
  out_.Append('\r');
  out_.Append(text);
  // Blanks cover the tail of a longer earlier row: "abc" over "abcde" is followed by two.
  if (shown_.size() > text.size()) out_.Append(std::string(shown_.size() - text.size(), ' '));
  shown_ = text;
}

// Skipped rows come out as empty lines: going from row 3 to row 5 writes row 3, then an empty row
// 4.
void PlainSink::AdvanceTo(int row) {
  while (row_ < row) {
    if (live_) {
      Show();
    } else {
      out_.Append(Trimmed(line_));
    }
    out_.Append('\n');
    line_.clear();
    shown_.clear();
    ++row_;
  }
}

void PlainSink::Put(int column, int row, std::uint8_t c, int) {
  if (row > row_) AdvanceTo(row);
  if (row < row_) return;  // a row already written out cannot change
  auto index = static_cast<std::size_t>(column - 1);
  if (line_.size() <= index) line_.resize(index + 1, ' ');
  line_[index] = static_cast<char>(c);
}

void PlainSink::Cursor(int, int row) {
  // ScrollUp lowers row_ by one, so after a scroll the unchanged bottom row counts as a later one
  // and the finished line is written here.
  if (row > row_) AdvanceTo(row);
}

void PlainSink::Flush() {
  if (live_) Show();
  out_.Flush();
}

void PlainSink::Present() {
  Flush();
  out_.FlushNow();
}

void PlainSink::Finish() {
  if (live_) {
    Show();
    if (!shown_.empty()) out_.Append('\n');
  } else if (std::string text = Trimmed(line_); !text.empty()) {
    out_.Append(text);
    out_.Append('\n');
  }
  // Emptied so that a second Finish does not write the last row again.
  line_.clear();
  shown_.clear();
  out_.FlushNow();
}

}  // namespace norvel
