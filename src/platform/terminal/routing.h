// Who hears a line the program tells: the one rule, for every kind of
// line, over the facts of the run's outputs. The facts are gathered
// elsewhere (standard_error.h, and the run for its own files); this only
// decides.
#pragma once

#include <cstdint>

namespace norvel {

// Where one of the standard descriptors writes.
enum class Outlet : std::uint8_t {
  kTerminal,
  kFile,     // a regular file: a log
  kOther,    // a pipe, a socket, a device such as /dev/null or /dev/full
  kRunFile,  // one of the run's own files (`norvel >> IN.IDX`): not one byte goes in
};

struct Outlets {
  Outlet out = Outlet::kTerminal;  // standard output, which the console writes
  Outlet err = Outlet::kTerminal;  // standard error
  bool err_is_out = false;         // the very same file, pipe or terminal (`> log 2>&1`)
  bool err_is_keys = false;        // standard error is the terminal the keys are typed on
  bool dialog_elsewhere = false;   // the dialog was drawn on that terminal, not on standard output
  bool out_failed = false;         // a write to standard output has failed (a full disk)
};

enum class Line : std::uint8_t {
  kNews,        // an error end: "Error: ..." on the console, "norvel: ..." on standard error
  kDialogNews,  // the dialog's abort, shown already on the dialog's own console
  kReport,      // the console's own account of a stop (the run-time error report)
  kDetail,      // for standard error alone: the reason behind a stop, a hint
  kDone,        // what became of the user's files: it must reach the user
  kLast,        // once the console is gone: standard error alone
};

// How a line reaches standard error.
enum class ErrorWay : std::uint8_t {
  kNone,
  kWrite,           // written to it directly
  kThroughConsole,  // it is the console's terminal: drawn by the console, which knows its cursor
};

struct Route {
  bool console = false;  // the run's console, on standard output
  ErrorWay error = ErrorWay::kNone;
};

Route RouteFor(Line line, const Outlets& outlets);

}  // namespace norvel
