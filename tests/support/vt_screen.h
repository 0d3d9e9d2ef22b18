// A terminal that takes the sequences the program sends (carriage return,
// line feed, relative cursor moves, erase to the end of the line and of
// the screen; colours
// and cursor looks are read and dropped) and that does not re-wrap its
// rows when it changes width, as xterm and the Linux console do not.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace norvel::testing {

class VtScreen {
 public:
  VtScreen(int columns, int rows)
      : columns_(columns), rows_(static_cast<std::size_t>(rows), std::string()), y_(rows - 1) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = Sequence(bytes, i + 2);
      } else if (c == '\r') {
        x_ = 0;
        pending_ = false;
      } else if (c == '\n') {
        Down();
      } else if (static_cast<unsigned char>(c) >= 32) {
        Print(c);
      }
    }
  }

  // A new size: rows cut or padded, none joined; rows go from the top when
  // it gets shorter, as the cursor keeps its row.
  void Resize(int columns, int rows) {
    columns_ = columns;
    for (std::string& row : rows_) {
      if (row.size() > static_cast<std::size_t>(columns))
        row.resize(static_cast<std::size_t>(columns));
    }
    while (static_cast<int>(rows_.size()) > rows) {
      rows_.erase(rows_.begin());
      --y_;
    }
    while (static_cast<int>(rows_.size()) < rows) rows_.emplace_back();
    if (y_ < 0) y_ = 0;
    if (x_ >= columns_) x_ = columns_ - 1;
    pending_ = false;
  }

  // The rows as they read, trailing blanks cut, one per line.
  std::string Text() const {
    std::string all;
    for (const std::string& row : rows_) {
      std::string text = row.substr(0, row.find_last_not_of(' ') + 1);
      all += text + "\n";
    }
    return all;
  }

 private:
  void Down() {
    if (y_ + 1 < static_cast<int>(rows_.size())) {
      ++y_;
    } else {
      rows_.erase(rows_.begin());
      rows_.emplace_back();
    }
  }
  void Print(char c) {
    if (pending_) {
      x_ = 0;
      Down();
      pending_ = false;
    }
    std::string& row = rows_[static_cast<std::size_t>(y_)];
    if (row.size() <= static_cast<std::size_t>(x_))
      row.resize(static_cast<std::size_t>(x_) + 1, ' ');
    row[static_cast<std::size_t>(x_)] = c;
    if (x_ + 1 < columns_) {
      ++x_;
    } else {
      pending_ = true;
    }
  }
  // From just after "ESC [" to the final byte; returns its index.
  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    int n = 0;
    bool digits = false;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        n = n * 10 + (c - '0');
        digits = true;
        continue;
      }
      if (c == ';' || c == '?' || c == ' ') continue;
      const int count = digits ? n : 1;
      const int rows = static_cast<int>(rows_.size());
      pending_ = false;
      switch (c) {
        case 'A': y_ = y_ - count < 0 ? 0 : y_ - count; break;
        case 'B': y_ = y_ + count >= rows ? rows - 1 : y_ + count; break;
        case 'C': x_ = x_ + count >= columns_ ? columns_ - 1 : x_ + count; break;
        case 'D': x_ = x_ - count < 0 ? 0 : x_ - count; break;
        case 'K': {
          std::string& row = rows_[static_cast<std::size_t>(y_)];
          if (row.size() > static_cast<std::size_t>(x_)) row.resize(static_cast<std::size_t>(x_));
          break;
        }
        case 'J': {  // from the cursor to the end of the screen
          std::string& row = rows_[static_cast<std::size_t>(y_)];
          if (row.size() > static_cast<std::size_t>(x_)) row.resize(static_cast<std::size_t>(x_));
          for (std::size_t below = static_cast<std::size_t>(y_) + 1; below < rows_.size(); ++below)
            rows_[below].clear();
          break;
        }
        default: break;  // colours, the cursor's look
      }
      return i;
    }
    return i;
  }

  int columns_;
  std::vector<std::string> rows_;
  int x_ = 0, y_;
  bool pending_ = false;  // written into the last column: the wrap comes with the next
};

}  // namespace norvel::testing
