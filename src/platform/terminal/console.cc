#include "platform/terminal/console.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/runtime.h"

namespace norvel {

long long KeySource::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Console::Console(ConsoleSink& sink, KeySource& keys, int width, int height, int column, int row)
    : sink_(sink),
      keys_(keys),
      width_(width < 1 ? 80 : width),
      height_(height < 1 ? 25 : height),
      column_(column),
      row_(row) {
  if (column_ < 1 || column_ > width_) column_ = 1;
  if (row_ < 1 || row_ > height_) row_ = height_;
  rows_.resize(static_cast<std::size_t>(height_));
  line_top_ = row_;
  decoder_.SetFromTerminal(keys_.FromTerminal());
}

void Console::CheckCtrlC() {
  if (break_held_ || break_flag_ == nullptr || *break_flag_ == 0) return;
  *break_flag_ = 0;
  break_flag_ = nullptr;             // the ^C itself must not trip the check again
  if (keys_taken_) keys_.Discard();  // keys typed meanwhile were the dialog's, else the shell's
  // The terminal may have echoed the ^C itself at its cursor.
  sink_.Resume(width_, height_, row_);
  const std::string& shown = rows_[static_cast<std::size_t>(row_ - 1)];
  int text_end = static_cast<int>(shown.find_last_not_of(' ') + 1);  // npos + 1 is 0
  column_ = std::min(std::max(column_, text_end + 1), width_);
  WriteText("^C");
  WriteLine();
  EndRun(255);
}

void Console::FollowTerminal() {
  const bool changed = terminal_flag_ != nullptr && *terminal_flag_ != 0;
  // In the background the terminal is asked again on every operation: `fg`
  // of a running job sends no signal.
  if (!changed && !(foreground_->AskOnEveryOperation() && foreground_->AskAgain())) return;
  if (changed) {
    *terminal_flag_ = 0;
    foreground_->AskAgain();
  }
  if (!foreground_->MayDraw()) {
    NoteBehind();
    return;
  }
  behind_since_.reset();
  // Back from a stop, the shell has written below the line in progress:
  // the rows above the terminal's cursor are the shell's now.
  const bool back = foreground_->Returns() != returns_seen_;
  returns_seen_ = foreground_->Returns();
  // Brought to the foreground with no signal (`fg` of a running job): the
  // keys' modes are taken here, if keys are being read.
  if (keys_taken_ && take_keys_) take_keys_();
  const int old_width = width_, old_column = column_;
  TakeTheTerminalsSize();
  sink_.Resume(width_, height_, row_);
  Repaint(old_width, old_column, back);
  // A key read may wait long after this: what it drew goes out now.
  if (keys_taken_) {
    ShowNow();
  } else {
    FinishOperation();
  }
}

void Console::NoteBehind() {
  if (!behind_since_) behind_since_ = scrolls_ + row_;
}

// Wherever the shell, a stop or a resize left the terminal's cursor, it
// stands no lower than the bottom row: the model's cursor goes there, so
// that its line ends stay line feeds that scroll (a move down would stop
// at the bottom). The rows above go with it, as a scroll moves them.
void Console::TakeTheTerminalsSize() {
  int columns = width_, rows = height_;
  // Output to a file keeps no width, whatever the terminal beside it does.
  if (width_ != kNoWidth && size_ && size_(&columns, &rows)) {
    width_ = columns;
    column_ = std::min(column_, width_);
  } else {
    rows = height_;
  }
  const int moved = rows - row_;
  if (moved < 0) rows_.erase(rows_.begin(), rows_.begin() - moved);
  if (moved > 0) rows_.insert(rows_.begin(), static_cast<std::size_t>(moved), std::string());
  rows_.resize(static_cast<std::size_t>(rows));
  scrolls_ -= moved;
  row_ = height_ = rows;
}

// Drawing goes on at the terminal's cursor, wherever the shell or a
// resize left it: the row in progress is drawn there afresh.
void Console::Repaint(int old_width, int old_column, bool back) {
  if (sink_.ReachesRowsAbove()) {
    // A line whose rows above the cursor are gone is drawn whole from it,
    // as it goes on from there (a field's start is found there).
    if (back && row_ > line_top_ - scrolls_) return RewrapLine(old_width, old_column, true);
    if (old_width != width_) return RewrapLine(old_width, old_column, back);
  }
  sink_.ClearRow();
  const std::string& shown = rows_[static_cast<std::size_t>(row_ - 1)];
  int end = std::min(static_cast<int>(shown.size()), width_);
  for (int column = 1; column <= end; ++column) {
    auto c = static_cast<std::uint8_t>(shown[static_cast<std::size_t>(column - 1)]);
    if (c != ' ') sink_.Put(column, row_, c, color_);
  }
}

// A terminal that re-wraps its lines has moved the line in progress into
// as many rows as it takes at the new width, the cursor with it; one that
// does not has kept it in the rows it had, cut. (The program's own rows are
// not joined again on widening: it writes no line past the row's end, it
// moves down.) Every row that the line can occupy either way is
// cleared, and the line drawn again at the new width from its first row
// (wider) or from the row that puts the cursor's place on the cursor's row
// (narrower), so that no copy of it is left, whichever the terminal is. A
// line taller than the screen is drawn no further than leaves the cursor
// on it: a row above the top cannot be reached again. `here`: the rows
// above the cursor are not the line's (the shell wrote during a stop), and
// it is drawn from the cursor's row down.
void Console::RewrapLine(int old_width, int old_column, bool here) {
  const long top = line_top_ - scrolls_;  // above the screen when it scrolled off
  const int first = static_cast<int>(std::max(1L, top));
  const long offset = (line_cut_ ? 0 : (row_ - top) * old_width) + old_column - 1;
  const long size = static_cast<long>(line_.size());
  // A cursor moved out past the line's last cell (nothing written there)
  // stays in that cell's row, as a terminal keeps it: it takes no row of
  // its own, and no row above is the line's for it.
  const long place = std::min(offset, size);
  const int at = line_cut_ ? 0 : static_cast<int>(place / width_);  // the cursor's row in the line
  // A row cut at the width stays one row, cut at the new width.
  const int rows = line_cut_ ? 1 : static_cast<int>(std::max(place, size - 1) / width_) + 1;
  const int last = std::min(rows - 1, at + height_ - 1);
  const int from = here ? row_ : width_ > old_width ? first : std::max(1, row_ - at);
  // Cleared whole first: a row cleared from its start is one of its own
  // again, which a re-wrapping terminal no longer joins to the next.
  for (int row = here ? row_ : std::min(first, from); row <= row_; ++row) {
    sink_.Row(row, "", color_);
    rows_[static_cast<std::size_t>(row - 1)].clear();
  }
  sink_.ClearBelow();  // the rows the line had below the cursor, wider
  row_ = from;
  const long start = scrolls_ + row_;
  for (int part = 0; part <= last; ++part) {
    if (part > 0) LineFeed();
    const auto cut = static_cast<std::size_t>(part) * static_cast<std::size_t>(width_);
    std::string cells =
        cut < line_.size() ? line_.substr(cut, static_cast<std::size_t>(width_)) : "";
    sink_.Row(row_, cells, color_);
    rows_[static_cast<std::size_t>(row_ - 1)] = cells;
  }
  const int top_row = static_cast<int>(start - scrolls_);  // after the parts' scrolls
  // Places kept from before (a prompt's start) now find the line's top.
  scrolls_ += line_top_ - start;
  row_ = top_row + at;
  column_ = static_cast<int>(std::min<long>(offset - at * static_cast<long>(width_) + 1, width_));
  sink_.Cursor(column_, row_);
}

void Console::FinishOperation() {
  sink_.Cursor(column_, row_);
  sink_.ShowSoon();
}

void Console::MoveCursor(int column, int row) {
  ActOnSignals();
  if (column < 1 || column > width_ || row < 1 || row > height_) return;
  column_ = column;
  row_ = row;
  sink_.Cursor(column_, row_);
}

Console::Position Console::Here() const {
  const long part = scrolls_ + row_ - line_top_;
  return {column_, row_, scrolls_, line_top_, part * width_ + column_ - 1};
}

bool Console::InWindow(const Position& place, int ahead, int* column, int* row) const {
  const long offset = place.offset + ahead;
  if (place.line != line_top_ || place.offset < 0 || offset < 0) return false;
  const long top = line_top_ - scrolls_;  // where the line starts now
  *column = static_cast<int>(offset % width_) + 1;
  *row = static_cast<int>(top + offset / width_);
  return *row >= 1 && *row <= height_;
}

void Console::MoveCursor(const Position& place, int ahead) {
  ActOnSignals();  // a new width first: the place is found at the width drawn in
  int column = 0, row = 0;
  if (place.line == line_top_ && place.offset >= 0) {
    InWindow(place, ahead, &column, &row);
    return MoveCursor(column, row);  // outside the window: ignored
  }
  column = place.column + ahead;
  row = place.row - static_cast<int>(scrolls_ - place.scrolls);
  for (; column > width_; column -= width_) ++row;
  MoveCursor(column, row);
}

void Console::WriteAt(const Position& place, std::string_view text) {
  ActOnSignals();  // as MoveCursor
  int column = 0, row = 0;
  if (place.line == line_top_ && place.offset >= 0 && !InWindow(place, 0, &column, &row)) {
    line_cut_ = false;
    return KeepInLine(place.offset, text, false);
  }
  MoveCursor(place);
  WriteText(text);
}

void Console::SetTextColor(int color) {
  ActOnSignals();
  color_ = color & 0xFF;
}

void Console::RestoreNormalColor() {
  ActOnSignals();
  color_ = -1;
}

void Console::SetCursorShape(std::uint16_t shape) {
  ActOnSignals();
  sink_.Shape(LookOf(shape));
}

// Each bell is a write of its own: two bells in one write ring as one.
void Console::Bell() {
  ActOnSignals();
  sink_.Bell();
  ShowNow();
}

void Console::LineFeed() {
  if (row_ == height_) {
    sink_.ScrollUp();
    ++scrolls_;
    rows_.erase(rows_.begin());
    rows_.emplace_back();
  } else {
    ++row_;
  }
}

void Console::Emit(std::uint8_t c) {
  switch (c) {
    case '\r': column_ = 1; return;
    case '\n':
      LineFeed();
      line_top_ = scrolls_ + row_;
      line_cut_ = false;
      line_.clear();
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 7: sink_.Bell(); return;
    default: break;
  }
  Place(c);
  if (++column_ > width_) {
    column_ = 1;
    LineFeed();
  }
}

void Console::Place(std::uint8_t c) {
  // Other control codes would drive the terminal rather than show a sign.
  if (c < 32 || c == 127) c = '?';
  sink_.Put(column_, row_, c, color_);
  std::string& shown = rows_[static_cast<std::size_t>(row_ - 1)];
  if (shown.size() < static_cast<std::size_t>(column_))
    shown.resize(static_cast<std::size_t>(column_), ' ');
  shown[static_cast<std::size_t>(column_ - 1)] = static_cast<char>(c);
  const char cell = static_cast<char>(c);
  KeepInLine(std::string_view(&cell, 1), false);
}

void Console::KeepInLine(std::string_view cells, bool whole_row) {
  const long long part = scrolls_ + row_ - line_top_;
  if (part >= 0) KeepInLine(part * width_ + column_ - 1, cells, whole_row);
}

void Console::KeepInLine(long long at, std::string_view cells, bool whole_row) {
  // Longer than any line the program writes: what goes on further is
  // drawn, but not kept for a redraw (a file's console has no width).
  constexpr long long kLongestKept = 4096;
  if (at < 0 || at + static_cast<long long>(cells.size()) > kLongestKept) return;
  const auto from = static_cast<std::size_t>(at);
  if (whole_row || line_.size() < from + cells.size()) line_.resize(from + cells.size(), ' ');
  line_.replace(from, cells.size(), cells);
}

void Console::WriteText(std::string_view text, int width) {
  ActOnSignals();
  line_cut_ = false;  // text that wraps
  for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) Emit(' ');
  for (char c : text) Emit(static_cast<std::uint8_t>(c));
  FinishOperation();
}

void Console::WriteInRow(std::string_view text) {
  ActOnSignals();
  line_cut_ = true;
  for (char c : text) {
    Place(static_cast<std::uint8_t>(c));
    if (column_ == width_) break;  // the cursor stays, as a terminal's does
    ++column_;
  }
  FinishOperation();
}

void Console::RewriteRow(std::string_view text) {
  ActOnSignals();
  line_cut_ = true;
  std::string& shown = rows_[static_cast<std::size_t>(row_ - 1)];
  shown.assign(text.substr(0, static_cast<std::size_t>(width_)));
  // Other control codes would drive the terminal rather than show a sign.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  column_ = 1;
  KeepInLine(shown, true);
  column_ = std::min(static_cast<int>(shown.size()) + 1, width_);
  sink_.Row(row_, shown, color_);
  FinishOperation();
}

void Console::MoveToColumn(int column) {
  ActOnSignals();
  if (column < 1 || column > width_) return;
  column_ = column;
  sink_.Cursor(column_, row_);
}

void Console::WriteLine() {
  ActOnSignals();
  Emit('\r');
  Emit('\n');
  FinishOperation();
}

void Console::ShowNow() {
  sink_.Cursor(column_, row_);
  sink_.ShowNow();
}

void Console::PrepareForKeys() {
  if (keys_taken_) return;
  ShowNow();
  keys_taken_ = true;
  if (take_keys_) take_keys_();
  ActOnSignals();  // a stop may have changed the terminal
}

void Console::DoneWithKeys() {
  if (!keys_taken_) return;
  keys_taken_ = false;
  if (give_back_keys_) give_back_keys_();
}

std::uint8_t Console::ReadRawKey() {
  PrepareForKeys();
  sink_.Cursor(column_, row_);
  sink_.Prompt();
  for (;;) {
    ActOnSignals();
    if (decoder_.HasOutput()) return decoder_.Take();
    int b = keys_.ReadByte(decoder_.Waiting() ? kEscapePauseMs : foreground_->KeyWaitMs());
    if (b == KeySource::kInterrupted) continue;
    if (b == KeySource::kTimeout) {
      decoder_.Timeout();
      continue;
    }
    if (b == KeySource::kEnd) {
      decoder_.Timeout();  // a last lone Esc still counts
      if (decoder_.HasOutput()) continue;
      throw KeyboardEnded{};
    }
    decoder_.Feed(static_cast<std::uint8_t>(b), keys_.NowMs());
  }
}

void Console::SkipLineEndOfAnswer() {
  if (keys_.FromTerminal()) return;
  if (!decoder_.HasOutput()) {
    // Bytes written together arrive together; a script that waits for the
    // next question before it goes on is not waited for.
    int b = keys_.ReadByte(kEscapePauseMs);
    if (b >= 0) decoder_.Feed(static_cast<std::uint8_t>(b), keys_.NowMs());
  }
  if (decoder_.HasOutput() && decoder_.Peek() == 13) decoder_.Take();
}

void Console::Finish() {
  if (finished_) return;
  finished_ = true;
  if (foreground_->EndsBelowTheShell()) TellWhatWasHidden();
  // A cursor left out in an empty row (the report's name column with the
  // import file alone) goes to its start: the shell's next line starts
  // where the program leaves the cursor.
  const std::string& shown = rows_[static_cast<std::size_t>(row_ - 1)];
  if (shown.find_first_not_of(' ') == std::string::npos) column_ = 1;
  sink_.Cursor(column_, row_);
  sink_.Finish();
}

// A run that ends in the background writes its last lines there, as a job
// started with `&` does: the report and what became of the input must not
// go unseen. They go out as fresh lines below the shell's cursor, from the
// row the run stood in when it was hidden; nothing is drawn over the rows
// above.
void Console::TellWhatWasHidden() {
  NoteBehind();  // the console may not have seen it yet
  std::vector<std::string> lines;
  for (long row = std::max(*behind_since_, scrolls_ + 1); row <= scrolls_ + row_; ++row) {
    lines.push_back(rows_[static_cast<std::size_t>(row - scrolls_ - 1)]);
  }
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  foreground_->Leave();
  sink_.Resume(width_, height_, height_);
  row_ = height_;
  for (const std::string& line : lines) {
    Emit('\r');
    Emit('\n');
    for (char c : line) Emit(static_cast<std::uint8_t>(c));
  }
  Emit('\r');
  Emit('\n');
}

}  // namespace norvel
