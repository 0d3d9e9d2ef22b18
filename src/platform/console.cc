/*
 * Turns text and cursor operations into single-cell writes on a ConsoleSink while tracking the
 * cursor itself. WriteText and WriteLine pass each byte through Emit, which advances, wraps and
 * scrolls; Done then gives the sink the final place and flushes. ReadRawKey presents pending
 * output and feeds bytes from the KeySource to the decoder until a key comes out. A pending Ctrl-C
 * is noticed by CheckBreak at the start of an operation, and EndRun leaves from there.
 */
#include "platform/console.h"

#include <string>

#include "platform/runtime.h"

namespace norvel {

Console::Console(ConsoleSink& sink, KeySource& keys, int width, int height, int column, int row)
    : sink_(sink),
      keys_(keys),
      width_(width < 1 ? 80 : width),
      height_(height < 1 ? 25 : height),
      column_(column),
      row_(row) {
  // A column outside the window becomes 1, but a row outside it becomes the bottom one, so the
  // next line feed scrolls instead of moving over rows above.
  if (column_ < 1 || column_ > width_) column_ = 1;
  if (row_ < 1 || row_ > height_) row_ = height_;
}

void Console::CheckBreak() {
  if (break_flag_ == nullptr || *break_flag_ == 0) return;
  *break_flag_ = 0;
  break_flag_ = nullptr;  // the ^C itself must not trip the check again
  keys_.Discard();
  WriteText("^C");
  WriteLine();
  EndRun(255);
}

void Console::Done() {
  sink_.Cursor(column_, row_);
  sink_.Flush();
}

void Console::MoveCursor(int column, int row) {
  CheckBreak();
  if (column < 1 || column > width_ || row < 1 || row > height_) return;
  column_ = column;
  row_ = row;
  sink_.Cursor(column_, row_);
}

void Console::SetTextColor(int color) {
  CheckBreak();
  color_ = color & 0xFF;
}

void Console::RestoreNormalColor() {
  CheckBreak();
  color_ = -1;
}

void Console::SetCursorShape(std::uint16_t shape) {
  CheckBreak();
  sink_.Shape(LookOf(shape));
}

void Console::Bell() {
  CheckBreak();
  sink_.Bell();
  Done();
}

void Console::LineFeed() {
  if (row_ == height_) {
    sink_.ScrollUp();
  } else {
    ++row_;
  }
}

void Console::Emit(std::uint8_t c) {
  switch (c) {
    case '\r':
      column_ = 1;
      return;
    case '\n':
      LineFeed();
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 7:
      sink_.Bell();
      return;
    default:
      break;
  }
  // Other control codes would drive the terminal rather than show a sign.
  if (c < 32 || c == 127) c = '?';
  sink_.Put(column_, row_, c, color_);
  // Wrapping is immediate: at width 80, a sign put in column 80 leaves the cursor in column 1, one
  // row on.
  if (++column_ > width_) {
    column_ = 1;
    LineFeed();
  }
}

void Console::WriteText(std::string_view text, int width) {
  CheckBreak();
  // Text of 3 bytes with width 5 gets two blanks first; text longer than the width is written
  // whole.
  for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) Emit(' ');
  for (char c : text) Emit(static_cast<std::uint8_t>(c));
  Done();
}

void Console::WriteLine() {
  CheckBreak();
  Emit('\r');
  Emit('\n');
  Done();
}

void Console::Present() {
  sink_.Cursor(column_, row_);
  sink_.Present();
}

std::uint8_t Console::ReadRawKey() {
  Present();
  for (;;) {
    CheckBreak();
    if (decoder_.HasOutput()) return decoder_.Take();
    // Only a half-received sequence limits the wait.
    int b = keys_.ReadByte(decoder_.Waiting() ? kEscapePauseMs : -1);
    // Starting over lets CheckBreak act on a Ctrl-C that cut the wait short.
    if (b == KeySource::kInterrupted) continue;
    if (b == KeySource::kTimeout) {
      decoder_.Timeout();
      continue;
    }
    if (b == KeySource::kEnd) {
      decoder_.Timeout();  // a last lone Esc still counts
      if (decoder_.HasOutput()) continue;
      if (column_ != 1) WriteLine();
      WriteLine("Error: end of keyboard input, nothing was saved.");
      EndRun(1);
    }
    decoder_.Feed(static_cast<std::uint8_t>(b));
  }
}

void Console::Finish() {
  if (finished_) return;
  finished_ = true;
  sink_.Cursor(column_, row_);
  sink_.Finish();
}

}  // namespace norvel
