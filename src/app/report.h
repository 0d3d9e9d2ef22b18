// The end of a conversion run: the report over the progress row, and what
// becomes of the input file.
#pragma once

#include "app/progress.h"
#include "config/config_string.h"
#include "platform/file.h"
#include "platform/machine.h"

namespace norvel {

struct Outputs {
  bool make_import = false;
  bool make_index = false;
  // The files this run read and wrote, as opened: the disposition erases
  // or replaces a name only while it still names one of them.
  FileId input = {};
  FileId index = {};
};

void ShowReport(Console& console, Progress& progress, const ConfigState& config,
                const Outputs& outputs);
// Keeps the input, with one line that says why, unless it is a regular
// file that the user may write and that its name still names; RENAME and
// COPY also need the lightened index unchanged under its name.
void DisposeInput(Console& console, const ConfigState& config, const Outputs& outputs);

}  // namespace norvel
