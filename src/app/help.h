// What the program tells a user about itself: its own help screen ("?"),
// the help in the Linux manner (--help, -h), and the way to a copy of
// one's own when the settings cannot be stored in this one.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/console.h"

namespace norvel {

// The screen of the original program, as it always was.
void ShowHelpScreen(Console& console);

// Usage, what the program does, where its settings are, the exit statuses.
// `exe_path` is the running program's real path (empty when unknown).
void ShowLinuxHelp(Console& console, const std::string& exe_path);

// A path as the shell takes it back, quoted only when it must be.
std::string ShellWord(const std::string& path);

// The lines for standard error that tell how to configure a copy of one's
// own: a command that works as typed in a fresh account, and how the shell
// then finds the copy.
std::vector<std::string> OwnCopyHint(const std::string& exe_path);

}  // namespace norvel
