// The line-by-line dialog that asks for every setting and writes them into
// the block behind the executable.
#pragma once

#include "app/machine.h"
#include "config/config_string.h"

namespace norvel {

// Returns once the block has been written; ends the run itself when it
// cannot be. Needs LoadConfig to have run first.
void ConfigDialog(Machine& machine, ConfigState& config);

}  // namespace norvel
