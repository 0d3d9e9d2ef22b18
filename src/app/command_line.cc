#include "app/command_line.h"

#include <algorithm>

#include "strings/short_string.h"
#include "strings/text_ops.h"

namespace norvel {

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {CommandLine::kConvert, {}};
  auto given = [&arguments](const char* word) {
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
  };
  // The arguments as one text, each after a blank, in small letters.
  ShortString command;
  for (const std::string& argument : arguments) {
    command.Push(' ');
    command.Append(argument);
  }
  command = LowerStr(command);
  if (PosFrom("?", command, 1) != 0 || given("--help") || given("-h")) {
    return {CommandLine::kHelp, {}};
  }
  if (given("--version")) return {CommandLine::kVersion, {}};
  if (PosFrom("c", command, 1) != 0) return {CommandLine::kConfigure, {}};
  return {CommandLine::kNothing, arguments.front()};
}

}  // namespace norvel
