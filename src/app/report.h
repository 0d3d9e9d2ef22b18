// The end of a conversion run: the report over the progress row, and what
// becomes of the input file.
#pragma once

#include "platform/machine.h"
#include "app/progress.h"
#include "config/config_string.h"

namespace norvel {

struct Outputs {
  bool make_import = false;
  bool make_index = false;
};

void ShowReport(Console& console, Progress& progress, const ConfigState& config,
                const Outputs& outputs);
void DisposeInput(Console& console, const ConfigState& config, const Outputs& outputs);

// Puts a byte copy of `source` in the place of `target` in one step: the
// copy is made beside the target, flushed, and renamed over it, so a failed
// copy leaves the target as it was.
void CopyFile(const ShortString& source, const ShortString& target);

}  // namespace norvel
