// The run from start to end: banner, command line, settings, the one-pass
// conversion, the report and the disposition of the input file.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/machine.h"
#include "platform/files/program_file.h"

namespace norvel {

// Returns the exit status; every end of the run, orderly or not, comes
// back through here. `program` is where the settings live.
int RunNorvel(Machine& machine, const std::vector<std::string>& arguments,
              const ProgramFile& program);

}  // namespace norvel
