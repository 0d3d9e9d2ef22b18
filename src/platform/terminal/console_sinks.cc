#include "platform/terminal/console_sinks.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "platform/base/cleanup.h"

namespace norvel {
namespace {

// SGR foreground codes for the 16 PC colours.
constexpr int kSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// A large pile goes out even within a frame, so the buffer stays small.
constexpr std::size_t kMostHeld = 64 * 1024;

// The text an output holds back, for the way out of a terminating signal:
// plain data, ready only while it is whole.
struct HeldText {
  volatile std::sig_atomic_t ready = 0;
  int fd = -1;
  const char* data = nullptr;
  std::size_t size = 0;
};
HeldText g_held;

void WriteHeldText() {
  if (g_held.ready == 0) return;
  g_held.ready = 0;
  std::size_t done = 0;
  while (done < g_held.size) {
    ssize_t n = ::write(g_held.fd, g_held.data + done, g_held.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

long long FdOutput::SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void FdOutput::Publish() {
  g_held.fd = fd_;
  g_held.data = buffer_.data();
  g_held.size = buffer_.size();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_held.ready = 1;
}

void FdOutput::Unpublish() {
  g_held.ready = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void FdOutput::StartHolding(Holding hold) {
  if (hold_ == kSending) AddCleanup(WriteHeldText);
  hold_ = hold;
  Publish();
}

void FdOutput::HoldFrames() {
  if (hold_ == kSending) StartHolding(kHoldingFrames);
}

void FdOutput::Hold() { StartHolding(kHoldingAll); }

void FdOutput::Release() {
  if (hold_ == kSending) return;
  Unpublish();
  hold_ = kSending;
  SendNow();
}

bool FdOutput::SendWhenDue() {
  if (hold_ != kSending) return false;
  if (!Shown()) buffer_.clear();
  if (buffer_.empty()) return false;
  if (!FrameDue() && buffer_.size() < kMostHeld) return false;
  SendNow();
  return true;
}

void FdOutput::SendNow() {
  if (hold_ == kHoldingAll) return;
  if (hold_ == kHoldingFrames) {
    Unpublish();
    hold_ = kSending;
  }
  if (!Shown()) buffer_.clear();
  if (buffer_.empty()) return;
  last_write_ = now_();
  written_ = true;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (write_failure_ == 0 && n < 0 && errno != EPIPE) write_failure_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void AnsiSink::Move(int count, char final_byte) {
  if (count <= 0) return;  // a count of 0 would move by one
  char seq[32];
  if (count == 1) {
    std::snprintf(seq, sizeof seq, "\x1b[%c", final_byte);
  } else {
    std::snprintf(seq, sizeof seq, "\x1b[%d%c", count, final_byte);
  }
  out_.Append(seq);
}

void AnsiSink::GoTo(int column, int row) {
  if (row < real_row_) Move(real_row_ - row, 'A');
  if (row > real_row_) Move(row - real_row_, 'B');
  real_row_ = row;
  if (real_column_ == column) return;
  if (real_column_ == 0 || column == 1) {
    out_.Append('\r');
    Move(column - 1, 'C');
  } else if (column > real_column_) {
    Move(column - real_column_, 'C');
  } else {
    Move(real_column_ - column, 'D');
  }
  real_column_ = column;
}

void AnsiSink::Color(int color) {
  if (!colour_ || (color_known_ && color == color_)) return;
  char seq[32];
  if (color < 0) {
    std::snprintf(seq, sizeof seq, "\x1b[39;25m");
  } else {
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dm", color > 15 ? 5 : 25, kSgr[color % 16]);
  }
  out_.Append(seq);
  color_ = color;
  color_known_ = true;
}

void AnsiSink::Put(int column, int row, std::uint8_t c, int color) {
  drawn_ = true;
  Color(color);
  GoTo(column, row);
  // A byte above 127 is no character of its own on a UTF-8 terminal and
  // would break the cell model; it is shown as a question mark.
  out_.Append(c < 128 ? static_cast<char>(c) : '?');
  real_column_ = column >= width_ ? 0 : column + 1;
  want_column_ = column;
  want_row_ = row;
}

// Carriage return, the cells, erase the rest of the line: whatever the
// terminal's rows did meanwhile, the row is whole where its cursor is.
void AnsiSink::Row(int row, std::string_view cells, int color) {
  drawn_ = true;
  Color(color);
  if (row != real_row_) GoTo(1, row);
  out_.Append('\r');
  for (char c : cells) out_.Append(static_cast<unsigned char>(c) < 128 ? c : '?');
  const int end = static_cast<int>(cells.size());
  // A full row has nothing behind it, and a terminal whose cursor waits
  // in the last column with the wrap would erase that column's cell.
  if (end < width_) out_.Append("\x1b[K");
  real_column_ = end >= width_ ? 0 : end + 1;
  want_column_ = real_column_ == 0 ? width_ : real_column_;
  want_row_ = row;
}

// The row written with the terminal's wrap off, where it lets it be
// switched (and then into the last column too): a window narrowed a moment
// ago, before the program has heard of it, cuts the frame instead of
// wrapping it into the next row. Behind the row's first cell everything
// goes (what a re-wrapping terminal moved below the row), all in the one
// write of the frame; the cursor then waits at the row's first column,
// which stays in the row's first part whatever a terminal re-wraps. Never
// erased from the first column: a terminal takes that for the start of a
// row of its own and would no longer join to it a part of the row that it
// pushed above on a narrowing (tmux, at the top of the window, even scrolls
// the whole window away for an erase from the top-left cell).
void AnsiSink::Frame(int row, std::string_view cells, int color) {
  drawn_ = true;
  Color(color);
  if (row != real_row_) GoTo(1, row);
  if (autowrap_) out_.Append("\x1b[?7l");
  out_.Append('\r');
  const std::string_view shown = cells.empty() ? std::string_view(" ") : cells;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    out_.Append(static_cast<unsigned char>(c) < 128 ? c : '?');
    if (i == 0) out_.Append("\x1b[J");
  }
  out_.Append('\r');
  if (autowrap_) out_.Append("\x1b[?7h");
  real_column_ = 1;
  want_column_ = 1;
  want_row_ = row;
}

void AnsiSink::ScrollUp() {
  drawn_ = true;
  // A line feed on the bottom row scrolls the terminal as the model does;
  // on a terminal whose cursor stood higher it moves one row down, which
  // keeps every row where the model has it relative to the cursor.
  if (real_row_ < height_) Move(height_ - real_row_, 'B');
  real_row_ = height_;
  out_.Append("\r\n");
  real_column_ = 1;
}

void AnsiSink::Cursor(int column, int row) {
  want_column_ = column;
  want_row_ = row;
}

void AnsiSink::Shape(CursorLook look) {
  look_ = look;
  look_set_ = true;
  look_due_ = !look_known_ || shown_look_ != look;
  if (look_due_ && look == CursorLook::kHidden) SendLook();  // hidden before anything is drawn
}

void AnsiSink::SendLook() {
  switch (look_) {
    case CursorLook::kHidden: out_.Append("\x1b[?25l"); break;
    case CursorLook::kUnderline: out_.Append(shapes_ ? "\x1b[4 q\x1b[?25h" : "\x1b[?25h"); break;
    case CursorLook::kBlock: out_.Append(shapes_ ? "\x1b[2 q\x1b[?25h" : "\x1b[?25h"); break;
  }
  shown_look_ = look_;
  look_known_ = true;
  look_due_ = false;
}

void AnsiSink::Bell() { out_.Append('\a'); }

void AnsiSink::SettleCursor() {
  // Before the first cell the cursor stays where the shell left it: a
  // console with nothing to draw yet (a dialog whose job is about to stop
  // in the background) must not move it on the shell's row.
  if (drawn_) GoTo(want_column_, want_row_);
  if (look_due_) SendLook();
}

void AnsiSink::ShowSoon() {
  SettleCursor();
  if (out_.SendWhenDue()) real_column_ = 0;
}

void AnsiSink::ShowNow() {
  SettleCursor();
  out_.SendNow();
  real_column_ = 0;
}

void AnsiSink::Finish() {
  SettleCursor();
  out_.Append(RestoreSequence(colour_, shapes_, autowrap_));
  out_.SendNow();
  real_column_ = 0;
  color_known_ = false;
  look_known_ = false;
  look_due_ = look_set_;
}

void AnsiSink::Resume(int width, int height, int row) {
  width_ = width;
  height_ = height;
  real_row_ = row;
  real_column_ = 0;
  color_known_ = false;
  look_known_ = false;
  look_due_ = look_set_;
}

void AnsiSink::ClearRow() {
  drawn_ = true;
  GoTo(1, real_row_);
  out_.Append("\x1b[K");
}

void AnsiSink::ClearBelow() { out_.Append("\x1b[J"); }

namespace {

std::string Trimmed(const std::string& line) {
  std::size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

}  // namespace

void PlainSink::Show() {
  std::string text = Trimmed(line_);
  if (text == shown_) return;
  // A pipe or a file where the row only grew, and nothing stands behind
  // its text: the rest follows.
  if (!live_ && blanks_behind_ == 0 && text.compare(0, shown_.size(), shown_) == 0) {
    out_.Append(text.substr(shown_.size()));
  } else {
    out_.Append('\r');
    out_.Append(text);
    blanks_behind_ = shown_.size() > text.size() ? shown_.size() - text.size() : 0;
    out_.Append(std::string(blanks_behind_, ' '));
  }
  shown_ = text;
  at_ = static_cast<int>(text.size() + blanks_behind_) + 1;
}

// The row up to the cursor written again from its start (or, to the right,
// what lies between), so that the terminal's cursor stands where the edit
// is; only when the program waits, so that no cursor is shown on its way.
// Only where someone watches the terminal: a pipe's reader gets the row.
void PlainSink::PlaceCursor() {
  if (!live_ || at_ == cursor_) return;
  std::string row = line_;
  if (row.size() + 1 < static_cast<std::size_t>(cursor_)) {
    row.resize(static_cast<std::size_t>(cursor_ - 1), ' ');
  }
  if (at_ == 0 || cursor_ < at_) {
    out_.Append('\r');
    out_.Append(row.substr(0, static_cast<std::size_t>(cursor_ - 1)));
  } else {
    out_.Append(
        row.substr(static_cast<std::size_t>(at_ - 1), static_cast<std::size_t>(cursor_ - at_)));
  }
  at_ = cursor_;
}

// A row that was never shown goes out as it reads now; one that was shown
// (live, or as a prompt) is brought up to date over what was shown.
void PlainSink::WriteRow() {
  if (live_ || !shown_.empty()) {
    Show();
  } else {
    out_.Append(Trimmed(line_));
  }
}

void PlainSink::AdvanceTo(int row) {
  while (row_ < row) {
    WriteRow();
    out_.Append('\n');
    line_.clear();
    shown_.clear();
    blanks_behind_ = 0;
    cursor_ = at_ = 1;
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

void PlainSink::Row(int row, std::string_view cells, int) {
  if (row > row_) AdvanceTo(row);
  if (row < row_) return;
  line_.assign(cells);
}

void PlainSink::Cursor(int column, int row) {
  if (row > row_) AdvanceTo(row);
  if (row == row_) cursor_ = column;
}

// BEL is no escape sequence: a dumb terminal still rings; a file gets none.
void PlainSink::Bell() {
  if (live_) out_.Append('\a');
}

void PlainSink::ShowSoon() {
  // Within a frame the row is only kept: a later change would overwrite it.
  if (live_ && out_.FrameDue()) Show();
  out_.SendWhenDue();
}

void PlainSink::ShowNow() {
  if (live_) Show();
  PlaceCursor();
  out_.SendNow();
}

void PlainSink::Prompt() {
  Show();
  PlaceCursor();
  out_.SendNow();
}

void PlainSink::Finish() {
  bool shown = live_ || !shown_.empty();
  WriteRow();
  PlaceCursor();  // a dumb terminal's cursor where the console ends
  if (shown ? !shown_.empty() : !Trimmed(line_).empty()) out_.Append('\n');
  line_.clear();
  shown_.clear();
  blanks_behind_ = 0;
  out_.SendNow();
}

}  // namespace norvel
