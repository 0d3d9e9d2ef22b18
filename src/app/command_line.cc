/*
 * Splits the arguments into words at blanks and control bytes, then tests those words for requests
 * in a fixed order, where the first match wins.
 */
#include "app/command_line.h"

#include <algorithm>
#include <utility>

#include "strings/short_string.h"
#include "strings/text_ops.h"

namespace norvel {

std::vector<std::string> ArgumentWords(const std::vector<std::string>& given) {
  std::vector<std::string> words;
  for (const std::string& argument : given) {
    std::string word;
    for (char c : argument) {
      // Unsigned, so that bytes from 128 up, as in UTF-8 names, stay in the word even where char
      // is signed.
      if (static_cast<unsigned char>(c) > ' ') {
        word.push_back(c);
      } else if (!word.empty()) {
        words.push_back(std::move(word));
        // A moved-from string has no promised content.
        word.clear();
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

CommandLine ReadCommandLine(const std::vector<std::string>& given) {
  const std::vector<std::string> arguments = ArgumentWords(given);
  if (arguments.empty()) return {CommandLine::kConvert, {}};
  // Matches a whole word, case included: "-H" is not "-h".
  auto named = [&arguments](const char* word) {
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
  };
  // The arguments as one text, each after a blank, in small letters.
  ShortString command;
  for (const std::string& argument : arguments) {
    command.Push(' ');
    command.Append(argument);
  }
  command = LowerStr(command);
  if (named("--help") || named("-h")) return {CommandLine::kLinuxHelp, {}};
  if (PosFrom("?", command, 1) != 0) return {CommandLine::kHelpScreen, {}};
  if (named("--version")) return {CommandLine::kVersion, {}};
  // Any word will do: "/C" becomes " /c" and matches, but "--version /C" has already returned.
  if (PosFrom("c", command, 1) != 0) return {CommandLine::kConfigure, {}};
  return {CommandLine::kNothing, arguments.front()};
}

}  // namespace norvel
