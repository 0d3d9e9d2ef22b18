// The text console: a window of cells with 1-based columns and rows, a
// cursor, a text colour and a keyboard. The console keeps its own model of
// the cursor from what it wrote (the column from the bytes since the last
// line end, the rows relative to where it started, counting wraps and
// scrolls), so the terminal is never asked where its cursor is; what the
// cells become is the business of a ConsoleSink.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/foreground.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/line_layout.h"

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
  // Everything so far goes out with the current frame: perhaps now,
  // perhaps with a later write.
  virtual void ShowSoon() = 0;
  // Everything so far goes out now: the program is about to wait.
  virtual void ShowNow() { ShowSoon(); }
  // The same, before a key is read: a question is seen before its answer.
  virtual void Prompt() { ShowNow(); }
  virtual void Finish() = 0;  // the program ends
  // The terminal changed behind the sink's back (a new size, a return from
  // a stop): its cursor now stands somewhere in the console's `row`, and
  // nothing else the sink knew of it holds.
  virtual void Resume(int /*width*/, int /*height*/, int /*row*/) {}
  virtual void ClearRow() {}  // the cursor's row, blank on the terminal
  // Every row below the cursor, and its own row from the cursor on, blank
  // on the terminal: where a line drawn in fewer rows than before left
  // its old ones.
  virtual void ClearBelow() {}
  // The console's `row`, where the terminal's cursor stands, drawn whole:
  // `cells` from its first column, blank behind them. A terminal is told
  // no row, only to start again at the row's first column.
  virtual void Row(int row, std::string_view cells, int color) = 0;
  // The same as a frame that cannot leave rows: `cells` (fewer than the
  // row's columns) never wrap, every row below is blank, and the cursor
  // goes back to the row's first column, so that a terminal that re-wraps
  // the row on a narrowing keeps the cursor in the row's first part.
  virtual void Frame(int row, std::string_view cells, int color) { Row(row, cells, color); }
  // How many cells a frame may show in a row `width` columns wide: short of
  // the last column, where a terminal's cursor would wait to wrap, unless
  // the sink can switch the wrap off.
  virtual int FrameColumns(int width) const { return FrameWidth(width); }
  // Whether rows above the cursor can be reached: a terminal with cursor
  // moves, not a dumb one, a file or a pipe.
  virtual bool ReachesRowsAbove() const { return false; }
  // Whether a new state of the screen would be sent now; false where
  // nobody watches the screen change (a file, a pipe).
  virtual bool FrameDue() const { return true; }
  // Whether a write of what the sink sent has failed (a full disk).
  virtual bool OutputFailed() const { return false; }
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
  // Milliseconds on a clock that never goes back: the byte ReadByte just
  // gave arrived then.
  virtual long long NowMs() const;
};

class Console {
 public:
  // How long a lone Esc waits before it is the Esc key (see KeyDecoder).
  static constexpr int kEscapePauseMs = static_cast<int>(KeyDecoder::kEscapePauseMs);
  // The width of a console that writes to a file or a pipe: lines are
  // never cut there.
  static constexpr int kNoWidth = 1 << 24;

  Console(ConsoleSink& sink, KeySource& keys, int width, int height, int column, int row);

  // Set by the Ctrl-C handler; checked by every console operation.
  void WatchBreak(volatile std::sig_atomic_t* flag) { break_flag_ = flag; }
  // Set by signal handlers when the terminal may have changed; `size` then
  // tells its columns and rows (false: unknown), `foreground` whether this
  // job may draw (none: always; see foreground.h).
  using SizeQuery = std::function<bool(int* columns, int* rows)>;
  void WatchTerminal(volatile std::sig_atomic_t* flag, SizeQuery size,
                     Foreground* foreground = nullptr) {
    terminal_flag_ = flag;
    size_ = std::move(size);
    if (foreground != nullptr) foreground_ = foreground;
    returns_seen_ = foreground_->Returns();
  }

  // The terminal is set up for keys only while keys are read: `take` before
  // the first one (a job in the background stops there until it is brought
  // back), `give_back` once the program is done with keys.
  using KeysHook = std::function<void()>;
  void WatchKeys(KeysHook take, KeysHook give_back) {
    take_keys_ = std::move(take);
    give_back_keys_ = std::move(give_back);
  }
  void PrepareForKeys();
  void DoneWithKeys();

  int width() const { return width_; }
  int height() const { return height_; }

  void MoveCursor(int column, int row);  // outside the window: ignored
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  // How often the screen has scrolled so far: who comes back to a place
  // on the screen finds it this many rows higher since then.
  long Scrolls() const { return scrolls_; }
  // A place to come back to, which moves up with the screen as it scrolls;
  // in the line still in progress it is a cell of that line, found again
  // at whatever width the terminal has by then.
  struct Position {
    int column, row;
    long scrolls;
    long line = -1;   // the line it lies in, by number
    long offset = 0;  // its cell in that line, counted from the line's start
  };
  Position Here() const;
  // The cursor to `place`, or to the cell `ahead` cells after it (a field's
  // cells go on in the next row past the row's end).
  void MoveCursor(const Position& place, int ahead = 0);
  // Writes `text` from `place` on. A place of the line in progress that
  // the window cannot show (a line taller than the window) is only kept
  // for the line's next redraw: written from the cursor instead, the text
  // would land in other cells.
  void WriteAt(const Position& place, std::string_view text);
  void SetTextColor(int color);
  void RestoreNormalColor();
  int TextColor() const { return color_; }  // -1: the start-up colour
  void SetCursorShape(std::uint16_t shape);
  void Bell();

  // Writes the text at the cursor; with a width above its length, blanks
  // go first so that the text ends at that width.
  void WriteText(std::string_view text, int width = 0);
  // The cursor's row drawn anew from its first column as a frame, a line of
  // its own: as much of the text as a frame can show without wrapping (so
  // the screen never scrolls for it; see ConsoleSink::FrameColumns), blank
  // behind it and below; the cursor at the row's first column. The row is
  // named by nobody, so a resize, a stop or a key the terminal echoed
  // cannot send the text into another row: it lands where the terminal's
  // cursor is.
  void RewriteRow(std::string_view text);
  // The cursor to `column` of the row it stands in.
  void MoveToColumn(int column);
  void WriteLine();  // carriage return, line feed
  void WriteLine(std::string_view text) {
    WriteText(text);
    WriteLine();
  }

  // A key's code: a plain key's byte, or 128 plus the scan code of an
  // extended key (see key_decoder.h).
  // Ctrl-C ends the run with 255; the end of the keys throws KeyboardEnded.
  std::uint8_t ReadRawKey();
  // The key ReadRawKey gave last finished a key sequence whose Esc it gave
  // before, as the Esc key, since the rest came slowly: that Esc was none.
  bool TookBackEsc() const { return decoder_.TookBackEsc(); }

  // Everything written so far reaches the screen now, not with the next
  // frame: before the program waits for something other than a key.
  void ShowNow();
  // Whether a new state of the screen would be sent now (see ConsoleSink).
  bool FrameDue() const { return sink_.FrameDue(); }
  // Whether some of what was written could not reach the output.
  bool OutputFailed() const { return sink_.OutputFailed(); }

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

  // What the signal handlers left to be done (a changed terminal, a
  // Ctrl-C): every operation above does it first, and long loops call it
  // on their own. FollowTerminal, then CheckCtrlC.
  void ActOnSignals() {
    FollowTerminal();
    CheckCtrlC();
  }
  // When the terminal changed behind the console's back (a new size, a
  // return from a stop, `fg` of a job that went on in the background), the
  // model takes its size and the row in progress is drawn again at the
  // terminal's cursor; in the background nothing is drawn.
  void FollowTerminal();
  // Ends the run as after Ctrl-C when one is pending.
  void CheckCtrlC();
  bool BreakPending() const { return !break_held_ && break_flag_ != nullptr && *break_flag_ != 0; }
  // While held, a Ctrl-C waits; on release it ends the run if one came.
  void HoldBreak() { break_held_ = true; }
  void ReleaseBreak() {
    break_held_ = false;
    ActOnSignals();
  }

 private:
  void Emit(std::uint8_t c);
  void Place(std::uint8_t c);  // at the cursor, which does not move
  // `cells` into the line in progress from the cursor's place in it; a
  // whole row ends the line there.
  void KeepInLine(std::string_view cells, bool whole_row);
  void KeepInLine(long long at, std::string_view cells, bool whole_row);
  // Where a place of the line in progress is in the window now: false
  // when it lies outside it, or in another line.
  bool InWindow(const Position& place, int ahead, int* column, int* row) const;
  void LineFeed();
  // An operation is finished: the sink puts the cursor where it left it,
  // and what it wrote goes out with the current frame.
  void FinishOperation();
  void TakeTheTerminalsSize();
  // The line in progress again at the terminal's cursor, as its layout
  // plans it (the cursor stood in `old_column` of `old_width` columns, with
  // `rows_above` rows of the window above it).
  void Repaint(int old_width, int old_column, bool back, int rows_above);
  void DrawCells(const std::string& cells);  // the cursor's row, its cells over a blank row
  LineShape Line() const;                    // the line in progress, the cursor in it
  // What the console's `row` shows: a row of the line in progress as its
  // layout puts it at the width now, any other as it was written.
  std::string RowText(int row) const;
  // The line in progress ends: its rows are kept as they stand.
  void EndLine();
  void NoteBehind();
  void TellWhatWasHidden();

  ConsoleSink& sink_;
  KeySource& keys_;
  KeyDecoder decoder_;
  volatile std::sig_atomic_t* break_flag_ = nullptr;
  bool break_held_ = false;
  volatile std::sig_atomic_t* terminal_flag_ = nullptr;
  SizeQuery size_;
  Foreground own_foreground_;  // always in front
  Foreground* foreground_ = &own_foreground_;
  KeysHook take_keys_, give_back_keys_;
  bool keys_taken_ = false;
  // The first row (counting scrolls) written since the console saw that
  // it runs in the background; none while it has not.
  std::optional<long> behind_since_;
  long returns_seen_ = 0;  // the foreground's returns from a stop drawn after
  int width_, height_;
  int column_, row_;
  // What each row above the line in progress shows (the line's own rows are
  // its cells, below), so that the ^C of a break goes after a field's text
  // rather than over it, and a run ended in the background can tell them.
  std::vector<std::string> rows_;
  int color_ = -1;
  long scrolls_ = 0;
  // Where the line in progress began (its row counting scrolls): the text
  // since the last line end, which a terminal re-wraps at a new width.
  long line_top_ = 0;
  long line_number_ = 0;   // one more with every line begun
  bool line_cut_ = false;  // the line is a frame, cut at the width (a progress row), never wrapped
  // The line in progress cell by cell from its first column, its rows
  // joined: the one copy of its cells, from which each of its rows is
  // drawn at whatever width the terminal has, also the part that scrolled
  // off the top or stands below the cursor.
  std::string line_;
  bool finished_ = false;
};

}  // namespace norvel
