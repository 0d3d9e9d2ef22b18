// What the arguments ask for. A question mark anywhere asks for the help,
// a letter c (either case) for the dialog; the usual --help, -h and
// --version are understood as well.
#pragma once

#include <string>
#include <vector>

namespace norvel {

struct CommandLine {
  enum Request { kConvert, kHelp, kVersion, kConfigure, kNothing };
  Request request;
  std::string unknown;  // kNothing: the first argument, as it was given
};

// The arguments are the runs of bytes above the blank: an empty or
// all-blank argument is none, and "a b" in one argument is two.
std::vector<std::string> ArgumentWords(const std::vector<std::string>& given);

CommandLine ReadCommandLine(const std::vector<std::string>& given);

}  // namespace norvel
