// The geometry of the line in progress: where its cells land in a window,
// which rows it covers, and what a change of the terminal (a new width or
// height, a return from a stop) leaves to draw. Pure rules on numbers; the
// console asks them and draws.
//
// A line starts in its row's first column (the console begins every line
// there: a line end is CR LF, a fresh drawing starts with CR) and goes on
// in the next row past the row's end, unless it is cut: a frame of the
// progress row is one row that never wraps.
//
// The invariant: whatever is planned after a change is drawn only on rows
// that are the line's own on every kind of terminal, and the cursor ends on
// the line's cell where the next key goes, inside the window.
//
// Which rows those are: on a new width a terminal that re-wraps upward
// (tmux) pushes the line's new rows up over where the rows before it
// stood, one that re-wraps downward (xterm.js, VTE) puts them into the
// empty rows below, and one that cuts (xterm, the Linux console) keeps
// every row where it was, cut. A program that moves only relative to its
// cursor cannot tell these apart, so it cannot know how many rows above
// its cursor are still the line's. Two things hold on all of them:
// - below the cursor there are only the line's own cells or blank rows,
//   since the line in progress is the last thing written;
// - on a widening, the rows the line had above the cursor's row are still
//   above it and still the line's: a cutting terminal keeps them, and a
//   re-wrapping one joins only rows it wrapped itself (this program never
//   lets a row wrap into the next: it moves down), so they stay rows of
//   their own, or become one with older copies of the line.
// So a narrowing starts the line afresh on the cursor's row, and a copy of
// the line's own first rows may stay above it on a terminal that re-wrapped
// (a later widening draws over it again); a widening draws the line from
// the row it had its first row in, and so does a change that leaves the
// width as it was (it may have been a narrowing and a widening back, heard
// of as one: a cutting terminal kept the line's first rows cut); a return from a stop, after which the
// rows above are the shell's, starts afresh on the cursor's row. Nothing of
// anything else is ever written over. (Asking the terminal where its cursor
// is would tell more, but its answer arrives among typed keys, and some
// terminals never answer.)
#pragma once

namespace norvel {

// A cell's place in a line: its row counted from the line's first (0) and
// its column.
struct LineCell {
  int part;
  int column;
};

// The line in progress as the console holds it.
struct LineShape {
  long cells = 0;    // its cells, from its first column
  long cursor = 0;   // the cursor's cell, counted from the first; may lie past the end
  bool cut = false;  // a frame: one row, cut at the frame width, never wrapped
};

// The most cells a frame shows in a window `width` columns wide: never the
// last column, where the cursor would wait to wrap into the next row.
int FrameWidth(int width);

// Where the line's cell `offset` lands at `width` columns.
LineCell CellAt(const LineShape& line, long offset, int width);

// The line's cell a cursor in `part` and `column` stands on at `width`.
long OffsetAt(const LineShape& line, int part, int column, int width);

// Where the cursor stands at `width`: a cursor moved out past the line's
// last cell (nothing written there) stays in that cell's row, as a
// terminal keeps it, its column kept (or the last one).
LineCell CursorAt(const LineShape& line, int width);

// How many rows the line covers at `width`: its cells and the cursor's.
int RowsCovered(const LineShape& line, int width);

// What the terminal did behind the program's back.
struct TerminalChange {
  int old_width = 80;
  int width = 80;
  int height = 25;
  bool back = false;  // back from a stop: the shell wrote where the line was
  bool moves = true;  // the terminal takes cursor moves (not a dumb one)
  // Rows above the cursor's row known to be in the window, before and
  // after the change: a row above the top cannot be reached.
  int rows_above = 0;
};

// What to draw after a change, on the row the terminal's cursor stands on.
struct LinePlan {
  // The line drawn from its first row `up` rows above the cursor's row,
  // everything below cleared; otherwise only the cursor's row, as `part`
  // of the line.
  bool afresh = false;
  int up = 0;
  int part = 0;
  // The last row of the line drawn afresh: a line taller than the window
  // stops where the cursor still stands in the window (the rows above the
  // top stay unseen).
  int last_part = 0;
  LineCell cursor{0, 1};  // where the cursor ends, its part counted in the line
};

LinePlan PlanAfterChange(const LineShape& line, const TerminalChange& change);

}  // namespace norvel
