// What the arguments ask for. --help or -h asks for the help in the Linux
// manner, before everything else; then a question mark anywhere asks for
// the program's own help screen, --version for the version, and a letter c
// (either case) anywhere for the dialog.
#pragma once

#include <string>
#include <vector>

namespace norvel {

struct CommandLine {
  enum Request {
    kConvert,
    kLinuxHelp,   // --help, -h: usage in the Linux manner
    kHelpScreen,  // "?": the program's own help screen
    kVersion,
    kConfigure,
    kNothing,  // an argument that asks for nothing: the settings are not read
  };
  Request request;
  std::string unknown;  // kNothing: the first argument, as it was given
};

// The arguments are the runs of bytes above the blank: an empty or
// all-blank argument is none, and "a b" in one argument is two.
std::vector<std::string> ArgumentWords(const std::vector<std::string>& given);

CommandLine ReadCommandLine(const std::vector<std::string>& given);

}  // namespace norvel
