// Test doubles for the console: a screen of cells that can be read back,
// and keys from a script.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/runtime.h"
#include "platform/terminal/console.h"
#include "platform/terminal/cursor_shape.h"

namespace norvel::testing {

// Screen positions are ints, as the console's; containers count in size_t.
inline std::size_t Index(int i) { return static_cast<std::size_t>(i); }

class ScreenSink : public ConsoleSink {
 public:
  ScreenSink(int width, int height)
      : width_(width),
        height_(height),
        cells_(Index(height), std::string(Index(width), ' ')),
        colors_(Index(height), std::vector<int>(Index(width), -1)) {}

  void Put(int column, int row, std::uint8_t c, int color) override {
    cells_[Index(row - 1)][Index(column - 1)] = static_cast<char>(c);
    colors_[Index(row - 1)][Index(column - 1)] = color;
    ++puts;
  }
  void Row(int row, std::string_view text, int color) override {
    cells_[Index(row - 1)].assign(Index(width_), ' ');
    cells_[Index(row - 1)].replace(0, text.size(), text);
    colors_[Index(row - 1)].assign(Index(width_), -1);
    std::fill_n(colors_[Index(row - 1)].begin(), text.size(), color);
    ++puts;
  }
  void ScrollUp() override {
    cells_.erase(cells_.begin());
    cells_.push_back(std::string(Index(width_), ' '));
    colors_.erase(colors_.begin());
    colors_.push_back(std::vector<int>(Index(width_), -1));
  }
  void Cursor(int column, int row) override {
    cursor_column = column;
    cursor_row = row;
  }
  void Shape(CursorLook l) override { look = l; }
  void Bell() override { ++bells; }
  void ShowSoon() override { ++flushes; }
  void Finish() override {}

  // Row text without trailing blanks.
  std::string Row(int row) const {
    std::string text = cells_[Index(row - 1)];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  int ColorAt(int column, int row) const { return colors_[Index(row - 1)][Index(column - 1)]; }
  // All non-empty rows, joined by "\n".
  std::string Text() const {
    std::string all;
    for (int r = 1; r <= height_; ++r) {
      std::string row = Row(r);
      if (row.empty()) continue;
      if (!all.empty()) all += '\n';
      all += row;
    }
    return all;
  }

  int cursor_column = 0, cursor_row = 0;
  CursorLook look = CursorLook::kBlock;
  int bells = 0;
  int flushes = 0;
  int puts = 0;

 private:
  int width_, height_;
  std::vector<std::string> cells_;
  std::vector<std::vector<int>> colors_;
};

// Keys as bytes, then the end of input.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  int ReadByte(int) override {
    if (pos_ >= bytes_.size()) return kEnd;
    return static_cast<unsigned char>(bytes_[pos_++]);
  }
  void Discard() override { pos_ = bytes_.size(); }
  bool FromTerminal() const override { return typed; }
  bool typed = false;  // as if typed at a terminal, rather than piped in
  std::size_t left() const { return bytes_.size() - pos_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// A console on a screen model, starting at column 1 of row 1.
struct TestConsole {
  explicit TestConsole(std::string key_bytes = {}, int width = 80, int height = 25)
      : screen(width, height),
        keys(std::move(key_bytes)),
        console(screen, keys, width, height, 1, 1) {}
  ScreenSink screen;
  ScriptedKeys keys;
  Console console;
};

// The exit status the run ends with inside `step`, or -1 when it goes on.
template <class Step>
int EndStatusOf(Step&& step) {
  try {
    step();
  } catch (const RunEnd& end) {
    return end.status;
  }
  return -1;
}

}  // namespace norvel::testing
