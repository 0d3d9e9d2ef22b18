#include "platform/terminal/routing.h"

namespace norvel {

Route RouteFor(Line line, const Outlets& o) {
  // Nothing goes into one of the run's files: it would land in the data
  // it is about.
  const bool console = o.out != Outlet::kRunFile;
  const bool error = o.err != Outlet::kRunFile;
  // A line of standard error's own, on the console's terminal, is drawn by
  // the console, or it would be drawn over.
  const ErrorWay own = !error                                       ? ErrorWay::kNone
                       : o.err_is_out && o.err == Outlet::kTerminal ? ErrorWay::kThroughConsole
                                                                    : ErrorWay::kWrite;
  // A line the console shows is told standard error only where the user
  // does not see it already: never twice in one file, pipe or terminal.
  const ErrorWay again = error && !o.err_is_out ? ErrorWay::kWrite : ErrorWay::kNone;
  switch (line) {
    case Line::kNews: return {console, again};
    case Line::kDialogNews:
      // The dialog's console has it; the run's output gets it too where it
      // is another, and standard error where it is neither.
      return {console && o.dialog_elsewhere,
              o.dialog_elsewhere && o.err_is_keys ? ErrorWay::kNone : again};
    case Line::kReport: return {console, ErrorWay::kNone};
    case Line::kDetail: return {false, own};
    case Line::kDone:
      // Told where it is seen; where standard output has failed, on
      // standard error too: the user must learn that a file is gone.
      return {console, o.out_failed ? again : ErrorWay::kNone};
    case Line::kLast: return {false, error ? ErrorWay::kWrite : ErrorWay::kNone};
  }
  return {};
}

}  // namespace norvel
