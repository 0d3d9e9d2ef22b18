// Lines for standard error ("norvel: ..."): the program's error news, the
// reasons behind run-time errors, and hints. Every such line goes out
// through here, after the console's pending text, so that with both
// outputs in one file or pipe (2>&1) all stands in the order it happened.
#pragma once

#include <string_view>

#include "platform/terminal/console.h"

namespace norvel {

// What becomes of a line when standard error is the console's terminal,
// where a line written behind the console's back would be drawn over.
enum class OnSameTerminal {
  kDraw,  // news: drawn through the console, which knows where its cursor is
  kSkip,  // the console shows the same already: skipped wherever standard error is
          // the same file, pipe or terminal as standard output
};

void TellStandardError(Console& console, std::string_view line, OnSameTerminal same);
// Whether standard error is the terminal the keys are typed on, where a
// dialog is drawn when standard output goes elsewhere (`norvel c > log`).
bool StandardErrorIsTheKeysTerminal();
// Once the console is gone (its text all written): the line alone.
void TellStandardError(std::string_view line);

}  // namespace norvel
