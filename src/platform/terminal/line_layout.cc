#include "platform/terminal/line_layout.h"

#include <algorithm>

namespace norvel {

int FrameWidth(int width) { return width > 1 ? width - 1 : 1; }

LineCell CellAt(const LineShape& line, long offset, int width) {
  if (offset < 0) offset = 0;
  if (line.cut) return {0, static_cast<int>(std::min<long>(offset + 1, width))};
  return {static_cast<int>(offset / width), static_cast<int>(offset % width) + 1};
}

long OffsetAt(const LineShape& line, int part, int column, int width) {
  if (line.cut) return column - 1;
  return static_cast<long>(part) * width + column - 1;
}

LineCell CursorAt(const LineShape& line, int width) {
  if (line.cut) return CellAt(line, line.cursor, width);
  const long place = std::min(line.cursor, line.cells);
  const int part = static_cast<int>(place / width);
  const long column = line.cursor - static_cast<long>(part) * width + 1;
  return {part, static_cast<int>(std::clamp<long>(column, 1, width))};
}

int RowsCovered(const LineShape& line, int width) {
  if (line.cut) return 1;
  const int last_cell = line.cells > 0 ? static_cast<int>((line.cells - 1) / width) : 0;
  return std::max(last_cell, CursorAt(line, width).part) + 1;
}

LinePlan PlanAfterChange(const LineShape& line, const TerminalChange& change) {
  LinePlan plan;
  plan.cursor = CursorAt(line, change.width);
  // A frame is drawn whole on the cursor's row whatever changed.
  if (line.cut) {
    plan.afresh = change.moves;
    return plan;
  }
  // A terminal without moves has no other row to reach: the cursor's row
  // is drawn again as it stands.
  if (!change.moves) {
    plan.part = plan.last_part = plan.cursor.part;
    return plan;
  }
  plan.afresh = true;
  // The same width is a widening too: the window may have been narrower
  // in between, unheard of (two changes before the size was read once),
  // and a terminal that cuts kept the line's first rows cut.
  if (change.width >= change.old_width && !change.back) {
    const LineCell was = CursorAt(line, change.old_width);
    plan.up = std::clamp(was.part, 0, std::max(change.rows_above, 0));
  }
  plan.last_part = std::min(RowsCovered(line, change.width) - 1,
                            plan.cursor.part + std::max(change.height, 1) - 1);
  return plan;
}

}  // namespace norvel
