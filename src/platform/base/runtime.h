// Ending the run, the argument list and the program's own path.
#pragma once

#include <string>

namespace norvel {

// Thrown by EndRun, for a stop deep inside a wait or a loop (Ctrl-C), and
// caught at the top of the run: the orderly ends return their status
// instead. Either way the program leaves through the same clean-up
// (terminal, buffers).
struct RunEnd {
  int status;
};

[[noreturn]] void EndRun(int status);

// Thrown by the console when the keys run out (a pipe or file at its end).
// What that means, and what to tell the user, is the run's business.
struct KeyboardEnded {};

// The running executable's full path, from the kernel; without /proc, from
// argument 0 (resolved when it names a path, else searched on PATH).
// Empty when unknown.
std::string RunningExecutablePath(const char* argument0);
// The second way alone: argument 0 as the shell used it.
std::string ExecutableFromArgument(const std::string& argument0);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that
// a file opened later cannot take their place and receive console text.
void OpenStandardDescriptors();

}  // namespace norvel
