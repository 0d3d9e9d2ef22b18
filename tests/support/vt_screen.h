// Models of a terminal that takes the sequences the program sends (carriage
// return, line feed, relative cursor moves, erase to the end of the line
// and of the screen, the wrap at the right margin switched off and on;
// colours and cursor looks are read and dropped). They differ where real
// terminals differ, in what a new width does to the rows:
// - kNone: rows cut or padded, none joined, as xterm and the Linux console;
// - kUpward: every row re-wrapped at the new width (rows the terminal wrapped
//   itself joined again), the bottom of the screen kept, so that new rows
//   push the ones above them up into the history, as tmux does;
// - kDownward: the same re-wrap with the top of the screen kept, so that new
//   rows go down into the empty rows below the cursor, as xterm.js and VTE.
// The cursor keeps its cell through a re-wrap.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace norvel::testing {

enum class Rewrap { kNone, kUpward, kDownward };

inline const char* NameOf(Rewrap rewrap) {
  switch (rewrap) {
    case Rewrap::kNone: return "cuts its rows (xterm)";
    case Rewrap::kUpward: return "re-wraps upward (tmux)";
    case Rewrap::kDownward: return "re-wraps downward (xterm.js)";
  }
  return "";
}

class VtScreen {
 public:
  VtScreen(int columns, int rows, Rewrap rewrap = Rewrap::kNone)
      : columns_(columns), rewrap_(rewrap), rows_(static_cast<std::size_t>(rows)), y_(rows - 1) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = Sequence(bytes, i + 2);
      } else if (c == '\r') {
        x_ = 0;
        pending_ = false;
      } else if (c == '\n') {
        pending_ = false;
        Down();
      } else if (static_cast<unsigned char>(c) >= 32) {
        Print(c);
      }
    }
  }

  // A new size.
  void Resize(int columns, int rows) {
    if (rewrap_ == Rewrap::kNone) return Cut(columns, rows);
    Reflow(columns, rows);
  }

  // The rows as they read, trailing blanks cut, one per line.
  std::string Text() const { return TextOf(rows_); }
  // The rows gone above the top, then the screen's.
  std::string History() const { return TextOf(history_) + Text(); }
  // Every line of the history and the screen: rows the terminal wrapped
  // itself joined, trailing blanks cut.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::vector<Row> all = history_;
    all.insert(all.end(), rows_.begin(), rows_.end());
    for (const Row& row : all) {
      if (row.wrapped && !lines.empty()) {
        lines.back().resize(static_cast<std::size_t>(columns_) *
                                ((lines.back().size() + static_cast<std::size_t>(columns_) - 1) /
                                 static_cast<std::size_t>(columns_)),
                            ' ');
        lines.back() += row.text;
      } else {
        lines.push_back(row.text);
      }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
  }
  // The screen's row `row` (1-based), trailing blanks cut.
  std::string RowAt(int row) const {
    const std::string& text = rows_[static_cast<std::size_t>(row - 1)].text;
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int CursorColumn() const { return x_ + 1; }
  int CursorRow() const { return y_ + 1; }
  int columns() const { return columns_; }
  int rows() const { return static_cast<int>(rows_.size()); }

 private:
  struct Row {
    std::string text;
    bool wrapped = false;  // the terminal wrapped the row above into this one
  };

  static std::string TextOf(const std::vector<Row>& rows) {
    std::string all;
    for (const Row& row : rows)
      all += row.text.substr(0, row.text.find_last_not_of(' ') + 1) + "\n";
    return all;
  }

  void Down() {
    if (y_ + 1 < static_cast<int>(rows_.size())) {
      ++y_;
    } else {
      history_.push_back(rows_.front());
      rows_.erase(rows_.begin());
      rows_.emplace_back();
    }
  }
  void Print(char c) {
    if (pending_) {
      x_ = 0;
      Down();
      rows_[static_cast<std::size_t>(y_)].wrapped = true;
      pending_ = false;
    }
    std::string& row = rows_[static_cast<std::size_t>(y_)].text;
    if (row.size() <= static_cast<std::size_t>(x_))
      row.resize(static_cast<std::size_t>(x_) + 1, ' ');
    row[static_cast<std::size_t>(x_)] = c;
    if (x_ + 1 < columns_) {
      ++x_;
    } else {
      pending_ = autowrap_;  // with the wrap off the last column takes every further cell
    }
  }
  void EraseRowFromCursor() {
    Row& row = rows_[static_cast<std::size_t>(y_)];
    if (row.text.size() > static_cast<std::size_t>(x_))
      row.text.resize(static_cast<std::size_t>(x_));
    if (x_ == 0) row.wrapped = false;  // a row erased from its start is a row of its own
  }
  // From just after "ESC [" to the final byte; returns its index.
  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    int n = 0;
    bool digits = false, private_mode = false;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        n = n * 10 + (c - '0');
        digits = true;
        continue;
      }
      if (c == '?') private_mode = true;
      if (c == ';' || c == '?' || c == ' ') continue;
      const int count = digits ? n : 1;
      const int rows = static_cast<int>(rows_.size());
      pending_ = false;
      switch (c) {
        case 'A': y_ = y_ - count < 0 ? 0 : y_ - count; break;
        case 'B': y_ = y_ + count >= rows ? rows - 1 : y_ + count; break;
        case 'C': x_ = x_ + count >= columns_ ? columns_ - 1 : x_ + count; break;
        case 'D': x_ = x_ - count < 0 ? 0 : x_ - count; break;
        case 'K': EraseRowFromCursor(); break;
        case 'J':  // from the cursor to the end of the screen
          EraseRowFromCursor();
          for (std::size_t below = static_cast<std::size_t>(y_) + 1; below < rows_.size(); ++below)
            rows_[below] = Row();
          break;
        case 'h':
        case 'l':
          if (private_mode && n == 7) autowrap_ = c == 'h';
          break;
        default: break;  // colours, the cursor's look
      }
      return i;
    }
    return i;
  }

  // Rows cut or padded, none joined; when it gets shorter, the empty rows
  // below the cursor go first, then rows from the top, as the cursor keeps
  // its row.
  void Cut(int columns, int rows) {
    columns_ = columns;
    for (Row& row : rows_) {
      if (row.text.size() > static_cast<std::size_t>(columns))
        row.text.resize(static_cast<std::size_t>(columns));
    }
    while (static_cast<int>(rows_.size()) > rows && static_cast<int>(rows_.size()) > y_ + 1 &&
           rows_.back().text.empty()) {
      rows_.pop_back();
    }
    while (static_cast<int>(rows_.size()) > rows) {
      history_.push_back(rows_.front());
      rows_.erase(rows_.begin());
      --y_;
    }
    while (static_cast<int>(rows_.size()) < rows) rows_.emplace_back();
    if (y_ < 0) y_ = 0;
    if (x_ >= columns_) x_ = columns_ - 1;
    pending_ = false;
  }

  void Reflow(int columns, int height) {
    std::vector<Row> all = history_;
    all.insert(all.end(), rows_.begin(), rows_.end());
    const int cursor_row = static_cast<int>(history_.size()) + y_;
    const int top_row = static_cast<int>(history_.size());
    // Empty rows below the cursor are room, not lines.
    int last = static_cast<int>(all.size()) - 1;
    while (last > cursor_row && all[static_cast<std::size_t>(last)].text.empty() &&
           !all[static_cast<std::size_t>(last)].wrapped) {
      --last;
    }
    const int room = static_cast<int>(all.size()) - 1 - last;
    // The lines, and where the cursor and the screen's top row fall in them.
    std::vector<std::string> lines;
    std::size_t cursor_line = 0, top_line = 0;
    long cursor_offset = 0, top_offset = 0;
    long rows_in_line = 0;
    for (int r = 0; r <= last; ++r) {
      const Row& row = all[static_cast<std::size_t>(r)];
      if (r == 0 || !row.wrapped) {
        lines.emplace_back();
        rows_in_line = 0;
      }
      std::string& line = lines.back();
      line.resize(static_cast<std::size_t>(rows_in_line * columns_), ' ');
      if (r == cursor_row) {
        cursor_line = lines.size() - 1;
        cursor_offset = rows_in_line * columns_ + x_;
      }
      if (r == top_row) {
        top_line = lines.size() - 1;
        top_offset = rows_in_line * columns_;
      }
      line += row.text;
      ++rows_in_line;
    }
    // Each line in rows of the new width.
    std::vector<Row> out;
    int new_cursor_row = 0, new_top_row = 0, new_x = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long size = static_cast<long>(lines[i].size());
      long parts = std::max(1L, (size + columns - 1) / columns);
      if (i == cursor_line) parts = std::max(parts, cursor_offset / columns + 1);
      const int start = static_cast<int>(out.size());
      for (long k = 0; k < parts; ++k) {
        const auto from = static_cast<std::size_t>(k * columns);
        out.push_back(
            {from < lines[i].size() ? lines[i].substr(from, static_cast<std::size_t>(columns)) : "",
             k > 0});
      }
      if (i == cursor_line) {
        new_cursor_row = start + static_cast<int>(cursor_offset / columns);
        new_x = static_cast<int>(cursor_offset % columns);
      }
      if (i == top_line) new_top_row = start + static_cast<int>(top_offset / columns);
    }
    if (top_row > last) new_top_row = static_cast<int>(out.size()) + (top_row - last - 1);
    int top = 0, kept_room = room;
    const int lines_rows = static_cast<int>(out.size());
    if (rewrap_ == Rewrap::kUpward) {
      // A shorter screen loses empty rows at the bottom first.
      kept_room = std::max(0, room - std::max(0, static_cast<int>(rows_.size()) - height));
      top = std::max(0, lines_rows + kept_room - height);
    } else {
      top = std::min(new_top_row, lines_rows);
      if (lines_rows - top + kept_room > height)
        kept_room = std::max(0, height - (lines_rows - top));
      if (lines_rows - top > height) top = lines_rows - height;
    }
    top = std::min(top, new_cursor_row);  // the cursor stays on the screen
    for (int k = 0; k < kept_room; ++k) out.emplace_back();
    history_.assign(out.begin(), out.begin() + top);
    rows_.assign(out.begin() + top, out.end());
    rows_.resize(static_cast<std::size_t>(height));
    columns_ = columns;
    y_ = new_cursor_row - top;
    x_ = std::min(new_x, columns - 1);
    pending_ = false;
  }

  int columns_;
  Rewrap rewrap_;
  std::vector<Row> history_;
  std::vector<Row> rows_;
  int x_ = 0, y_;
  bool pending_ = false;  // written into the last column: the wrap comes with the next
  bool autowrap_ = true;  // DECAWM
};

}  // namespace norvel::testing
