// Lines for standard error ("norvel: ..."): the program's error news, the
// reasons behind run-time errors, hints, and what became of the user's
// files where standard output failed. Every such line goes out through
// here, after the console's pending text, so that with both outputs in one
// file or pipe (2>&1) all stands in the order it happened. Whether a line
// goes here at all is RouteFor's to say (routing.h).
#pragma once

#include <string_view>

#include "platform/terminal/console.h"
#include "platform/terminal/routing.h"

namespace norvel {

// The facts of standard output and error as they are now, with the
// console's failed writes. The run's own files and the dialog's terminal
// are the run's to add.
Outlets SeeOutlets(const Console& console);
// Once the console is gone.
Outlets SeeOutlets();

// The line on standard error the way `way` says.
void TellStandardError(Console& console, std::string_view line, ErrorWay way);
// Once the console is gone (its text all written): the line alone.
void TellStandardError(std::string_view line);

// A line that tells what became of the user's files: on the console at
// once, and on standard error too when the console's output cannot be
// written.
void TellDone(Console& console, std::string_view line);

}  // namespace norvel
