#include "platform/terminal/console.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/runtime.h"
#include "platform/terminal/line_layout.h"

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
  const std::string shown = RowText(row_);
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
  const int old_width = width_, old_column = column_, old_row = row_;
  TakeTheTerminalsSize();
  sink_.Resume(width_, height_, row_);
  // The rows above the cursor that were in the window, less those a
  // shorter window took from its top.
  Repaint(old_width, old_column, back, std::min(old_row, height_) - 1);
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
// resize left it; where and how much, the line's layout decides (see
// line_layout.h: nothing is drawn above that row).
void Console::Repaint(int old_width, int old_column, bool back, int rows_above) {
  const long part = scrolls_ + row_ - line_top_;
  if (part < 0) {  // the cursor stands above the line in progress: its row as it shows
    sink_.ClearRow();
    DrawCells(RowText(row_));
    return;
  }
  LineShape line = Line();
  line.cursor = OffsetAt(line, static_cast<int>(part), old_column, old_width);
  const LinePlan plan = PlanAfterChange(
      line, {old_width, width_, height_, back, sink_.ReachesRowsAbove(), rows_above});
  line_top_ = scrolls_ + row_ - plan.part;
  if (line_cut_) {
    column_ = plan.cursor.column;
    return sink_.Frame(row_, RowText(row_), color_);
  }
  if (!plan.afresh) {
    column_ = plan.cursor.column;
    sink_.ClearRow();
    DrawCells(RowText(row_));
    return;
  }
  // Everything behind the line's first cell is cleared first, not the row
  // from its start: a re-wrapping terminal takes a row erased from its start
  // for a row of its own, and would no longer join to it the older copy of
  // the line it wrapped into it, which a widening then draws over (and
  // tmux scrolls the whole window away for an erase from its top-left cell).
  row_ -= plan.up;
  sink_.Put(1, row_, line_.empty() ? ' ' : static_cast<std::uint8_t>(line_[0]), color_);
  sink_.ClearBelow();
  for (int row = row_ + 1; row <= height_; ++row) rows_[static_cast<std::size_t>(row - 1)].clear();
  for (int at = 0; at <= plan.last_part; ++at) {
    if (at > 0) LineFeed();
    const auto cut = static_cast<std::size_t>(at) * static_cast<std::size_t>(width_);
    std::string cells =
        cut < line_.size() ? line_.substr(cut, static_cast<std::size_t>(width_)) : "";
    sink_.Row(row_, cells, color_);
  }
  // Counted from the line's first row, wherever the drawing's scrolls put it.
  line_top_ = scrolls_ + row_ - plan.last_part;
  row_ -= plan.last_part - plan.cursor.part;
  column_ = plan.cursor.column;
  sink_.Cursor(column_, row_);
}

void Console::DrawCells(const std::string& cells) {
  const int end = std::min(static_cast<int>(cells.size()), width_);
  for (int column = 1; column <= end; ++column) {
    auto c = static_cast<std::uint8_t>(cells[static_cast<std::size_t>(column - 1)]);
    if (c != ' ') sink_.Put(column, row_, c, color_);
  }
}

LineShape Console::Line() const {
  LineShape line{static_cast<long>(line_.size()), 0, line_cut_};
  const long part = scrolls_ + row_ - line_top_;
  if (part >= 0) line.cursor = OffsetAt(line, static_cast<int>(part), column_, width_);
  return line;
}

std::string Console::RowText(int row) const {
  const long part = scrolls_ + row - line_top_;
  if (part < 0) return rows_[static_cast<std::size_t>(row - 1)];
  if (line_cut_) {
    return part == 0 ? line_.substr(0, static_cast<std::size_t>(sink_.FrameColumns(width_))) : "";
  }
  const auto cut = static_cast<std::size_t>(part) * static_cast<std::size_t>(width_);
  return cut < line_.size() ? line_.substr(cut, static_cast<std::size_t>(width_)) : "";
}

void Console::EndLine() {
  const LineShape line = Line();
  const long top = line_top_ - scrolls_;
  const int rows = RowsCovered(line, width_);
  for (long row = std::max(1L, top); row < top + rows && row <= height_; ++row) {
    rows_[static_cast<std::size_t>(row - 1)] = RowText(static_cast<int>(row));
  }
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
  return {column_, row_, scrolls_, line_number_, part * width_ + column_ - 1};
}

bool Console::InWindow(const Position& place, int ahead, int* column, int* row) const {
  const long offset = place.offset + ahead;
  if (place.line != line_number_ || place.offset < 0 || offset < 0) return false;
  const long top = line_top_ - scrolls_;  // where the line starts now
  *column = static_cast<int>(offset % width_) + 1;
  *row = static_cast<int>(top + offset / width_);
  return *row >= 1 && *row <= height_;
}

void Console::MoveCursor(const Position& place, int ahead) {
  ActOnSignals();  // a new width first: the place is found at the width drawn in
  int column = 0, row = 0;
  if (place.line == line_number_ && place.offset >= 0) {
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
  if (place.line == line_number_ && place.offset >= 0 && !InWindow(place, 0, &column, &row)) {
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
      EndLine();
      LineFeed();
      ++line_number_;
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
  const char cell = static_cast<char>(c);
  if (scrolls_ + row_ >= line_top_) return KeepInLine(std::string_view(&cell, 1), false);
  // A row of a line that has ended (a question come back to).
  std::string& shown = rows_[static_cast<std::size_t>(row_ - 1)];
  if (shown.size() < static_cast<std::size_t>(column_))
    shown.resize(static_cast<std::size_t>(column_), ' ');
  shown[static_cast<std::size_t>(column_ - 1)] = cell;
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

void Console::RewriteRow(std::string_view text) {
  ActOnSignals();
  // The row is a line of its own from now on, and a frame: whatever the
  // line before it had there and below goes.
  EndLine();
  for (int row = row_; row <= height_; ++row) rows_[static_cast<std::size_t>(row - 1)].clear();
  ++line_number_;
  line_top_ = scrolls_ + row_;
  line_cut_ = true;
  line_.clear();
  column_ = 1;
  std::string cells(text.substr(0, std::min<std::size_t>(text.size(), 4096)));
  // Other control codes would drive the terminal rather than show a sign.
  for (char& c : cells) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  KeepInLine(0, cells, true);
  sink_.Frame(row_, RowText(row_), color_);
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
  const std::string shown = RowText(row_);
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
    lines.push_back(RowText(static_cast<int>(row - scrolls_)));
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
