// The text console: a window of cells with 1-based columns and rows, a
// cursor, a text colour and a keyboard. The console keeps its own exact
// model of the cursor, so positions are never asked of the terminal during
// a run; what the cells become is the business of a ConsoleSink.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cursor_shape.h"
#include "platform/key_decoder.h"

namespace norvel {

// Receives what the console draws. Colour -1 is the terminal's own colour.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void Put(int column, int row, std::uint8_t c, int color) = 0;
  virtual void ScrollUp() = 0;  // every row one up, a blank bottom row
  virtual void Cursor(int column, int row) = 0;
  virtual void Shape(CursorLook look) = 0;
  virtual void Bell() = 0;
  virtual void Flush() = 0;  // everything so far becomes visible
  // The same, with no batching: the program is about to wait.
  virtual void Present() { Flush(); }
  virtual void Finish() = 0;  // the program ends
  // The terminal may have changed behind the sink's back (a new size, a
  // return from a stop): nothing it knew of it holds any longer.
  virtual void Adopt(int /*width*/, int /*height*/) {}
};

// Where key bytes come from.
class KeySource {
 public:
  static constexpr int kTimeout = -1;
  static constexpr int kEnd = -2;
  static constexpr int kInterrupted = -3;
  virtual ~KeySource() = default;
  // The next byte, waiting at most timeout_ms (negative: no limit).
  virtual int ReadByte(int timeout_ms) = 0;
  virtual void Discard() = 0;  // drop keys typed ahead
  // A person at a terminal types the keys, rather than a script.
  virtual bool FromTerminal() const { return false; }
};

class Console {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int kEscapePauseMs = 50;
  // The width of a console that writes to a file or a pipe: lines are
  // never cut there.
  static constexpr int kNoWidth = 1 << 24;

  Console(ConsoleSink& sink, KeySource& keys, int width, int height, int column, int row);

  // Set by the Ctrl-C handler; checked by every console operation.
  void WatchBreak(volatile std::sig_atomic_t* flag) { break_flag_ = flag; }
  // Set by signal handlers when the terminal may have changed; `size` then
  // tells its columns and rows (false: unknown).
  using SizeQuery = std::function<bool(int* columns, int* rows)>;
  void WatchTerminal(volatile std::sig_atomic_t* flag, SizeQuery size) {
    terminal_flag_ = flag;
    size_ = std::move(size);
  }

  // Asked before the first question: `ready` makes sure keys can be read
  // (a job started in the background stops until it is brought back) and
  // tells where the cursor really is when that was not known (false: the
  // model's place stands).
  using KeysReady = std::function<bool(int* column, int* row)>;
  void WatchKeys(KeysReady ready) { keys_ready_ = std::move(ready); }
  void PrepareForKeys();

  int width() const { return width_; }
  int height() const { return height_; }

  void MoveCursor(int column, int row);  // outside the window: ignored
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  // How often the screen has scrolled so far: who comes back to a place
  // on the screen finds it this many rows higher since then.
  long Scrolls() const { return scrolls_; }
  void SetTextColor(int color);
  void RestoreNormalColor();
  void SetCursorShape(std::uint16_t shape);
  void Bell();

  // Writes the text at the cursor; with a width above its length, blanks
  // go first so that the text ends at that width.
  void WriteText(std::string_view text, int width = 0);
  void WriteLine();  // carriage return, line feed
  void WriteLine(std::string_view text) {
    WriteText(text);
    WriteLine();
  }

  // A key: its byte, or 0 and then the scan code of an extended key.
  // Ctrl-C ends the run with 255; the end of the keys throws KeyboardEnded.
  std::uint8_t ReadRawKey();

  // Everything written so far reaches the screen now, not with the next
  // batch: before the program waits for something other than a key.
  void Present();

  // Keys from a script are lines: the line end that follows an answer key
  // at once (LF or CR LF) belongs to that answer and is dropped here. At a
  // terminal every key counts on its own.
  void SkipLineEndOfAnswer();
  // A person types the keys, rather than a script.
  bool KeysFromTerminal() const { return keys_.FromTerminal(); }
  // How many keys so far came in and became no key (see KeyDecoder).
  long IgnoredKeys() const { return decoder_.Ignored(); }

  // The end of the program: the sink writes out what it still holds.
  void Finish();

  // Ends the run as after Ctrl-C when one is pending; every operation above
  // does this first, and long loops call it on their own.
  void CheckBreak();
  // While held, a Ctrl-C waits; on release it ends the run if one came.
  void HoldBreak() { break_held_ = true; }
  void ReleaseBreak() {
    break_held_ = false;
    CheckBreak();
  }

 private:
  void Emit(std::uint8_t c);
  void LineFeed();
  void Done();  // end of one operation: the sink shows it
  void FollowTerminal();

  ConsoleSink& sink_;
  KeySource& keys_;
  KeyDecoder decoder_;
  volatile std::sig_atomic_t* break_flag_ = nullptr;
  bool break_held_ = false;
  volatile std::sig_atomic_t* terminal_flag_ = nullptr;
  SizeQuery size_;
  KeysReady keys_ready_;
  int width_, height_;
  int column_, row_;
  // What each row shows, so that the ^C of a break goes after a field's
  // text rather than over it.
  std::vector<std::string> rows_;
  int color_ = -1;
  long scrolls_ = 0;
  bool finished_ = false;
};

}  // namespace norvel
