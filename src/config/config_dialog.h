// The line-by-line dialog that asks for every setting and writes them into
// the block behind the executable.
#pragma once

#include "config/config_string.h"
#include "input/keys.h"
#include "platform/terminal/machine.h"
#include "strings/short_string.h"

namespace norvel {

// True once the block has been written; false, after telling the user, when
// the block was gone by then or the program's own file is not known
// (`exe_file`). Needs LoadConfig to have run first (it reads
// the status and, for loaded settings, their words as defaults).
bool ConfigDialog(Machine& machine, InputState& input, ConfigState& config);

// The folder part of a path: up to and including its last "/" or "\",
// empty when it has neither.
ShortString DirectoryDefault(const ShortString& path);

}  // namespace norvel
