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

CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

}  // namespace norvel
