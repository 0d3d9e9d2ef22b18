// Ending the run, the argument list and the program's own path.
#pragma once

#include <string>
#include <vector>

namespace norvel {

// Thrown by EndRun and caught at the top of the run, so that every end of
// the program passes through the same clean-up (terminal, buffers).
struct RunEnd {
  int status;
};

[[noreturn]] void EndRun(int status);

// The running executable's full path, from the kernel (not argument 0 as
// typed, which may be a bare name found on PATH). Empty when unknown.
std::string RunningExecutablePath();

}  // namespace norvel
