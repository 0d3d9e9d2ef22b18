// The end of a conversion run: the report over the progress row, and what
// becomes of the input file.
#pragma once

#include "app/outputs.h"
#include "app/progress.h"
#include "config/settings.h"
#include "platform/terminal/console.h"

namespace norvel {

void ShowReport(Console& console, Progress& progress, const Settings& settings);
// Keeps the input, with one line that says why, unless it is a regular
// file that the user may write, that no other program has open for
// writing, and that its name still names, unchanged since it was opened;
// RENAME and COPY also need the lightened index under its name as this
// run left it, DELETE the outputs under theirs. The outputs are flushed
// first, and every step that destroys a file is itself the check that the
// file is the one this run had. What was done is told before a failure
// stops the run.
// A Ctrl-C ends the run until the first such step; from there it waits
// (the caller lets it through with ReleaseBreak).
void DisposeInput(Console& console, const Settings& settings, const Outputs& outputs,
                  RunFiles& files);

}  // namespace norvel
