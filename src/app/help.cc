/*
 * Writes the help texts to the console and builds the shell commands they show. The short screen
 * is fixed text; the longer help and the hint about one's own copy depend on the running program's
 * path. Its last part becomes the name to type, and the whole path, quoted where needed, goes into
 * the commands. The hint is returned as lines for the caller to write.
 */
#include "app/help.h"

namespace norvel {
namespace {

std::string ProgramName(const std::string& exe_path) {
  std::string::size_type slash = exe_path.rfind('/');
  std::string name = slash == std::string::npos ? exe_path : exe_path.substr(slash + 1);
  // Empty for an unknown path and also for one that ends in a slash.
  return name.empty() ? "norvel" : name;
}

std::string ProgramPath(const std::string& exe_path) {
  // The empty path is caught here because ShellWord gives it back unquoted, which would leave cp
  // without a source.
  return exe_path.empty() ? "norvel" : ShellWord(exe_path);
}

// Debian's default profile puts ~/.local/bin on PATH at login once it
// exists; ~/bin would need to exist beforehand. A copy already there holds
// its own settings: cp -i asks before it replaces one, in every coreutils
// (-n skips it without a word, and Debian 12's has no --update=none).
std::string CopyCommand(const std::string& exe_path) {
  // The tilde stays outside any quotes so that the shell expands it, and && skips the copy when
  // the folder cannot be made.
  return "mkdir -p ~/.local/bin && cp -i " + ProgramPath(exe_path) + " ~/.local/bin/";
}

}  // namespace

void ShowHelpScreen(Console& console) {
  console.WriteLine("   Syntax: NORVEL [c | ?]");
  console.WriteLine();
  console.WriteLine("   Possible parameter values:");
  console.WriteLine("         c    (Re)Configure program");
  console.WriteLine("         ?    Display this text");
  console.WriteLine();
  console.WriteLine();
  console.WriteLine();
}

void ShowLinuxHelp(Console& console, const std::string& exe_path) {
  const std::string name = ProgramName(exe_path);
  const char* const lines[] = {
      "",
      "Turns the Simtel20 archive index (SIMIBM.IDX) into a lightened index and a",
      "cataloger import file in one pass, then keeps, deletes or replaces the index.",
      "",
      "With no argument it converts with the stored settings; a first run asks",
      "for them and then converts.",
      "  c             ask for every setting, store the answers, and end",
      "  ?             show the program's own help screen",
      "  -h, --help    show this help and end",
      "  --version     show the version and end",
      "Any argument containing c counts as c, and one containing ? as ? (so",
      "--no-color and /etc/x configure); ? comes before c. Any other argument",
      "ends with \"nothing to do\"; an empty or blank argument is none.",
      "",
      "The settings are stored in the program file itself, at its end. The",
      "dialog proposes them, or this shows them:",
  };
  console.WriteLine("Usage: " + name + " [c | ?]");
  console.WriteLine("  or:  " + name + " --help | -h | --version");
  for (const char* line : lines) console.WriteLine(line);
  // The words only where the block's marker stands; a fresh copy ends in
  // the executable's own bytes, which are no text to show.
  const std::string path = ProgramPath(exe_path);
  console.WriteLine("  tail -c 150 " + path + " | head -c 11 | grep -qx 'PCkS SMODF' &&");
  // The marker test took 11 of the last 150 bytes, so 139 remain. Of these, head drops the last
  // byte and tail the first, which leaves 137, shown without their NUL bytes.
  console.WriteLine("    { tail -c 139 " + path +
                    " | head -c 138 | tail -c +2 | tr -d '\\0'; echo; } || echo 'not configured'");
  console.WriteLine("To configure a program you cannot write, configure a copy of your own:");
  console.WriteLine("  " + CopyCommand(exe_path));
  console.WriteLine("(cp -i asks before it replaces a copy you have; n keeps it and its settings)");
  console.WriteLine();
  console.WriteLine("Exit status: 0 done; 1 an \"Error: ...\" end; 255 Ctrl-C; 128+N signal N;");
  console.WriteLine("70 an internal failure; any other, the run-time error number of a failed");
  console.WriteLine("file operation (2 file not found, 5 access denied, 101 disk full, ...).");
  console.WriteLine();
  console.WriteLine("Full documentation: man norvel");
}

std::string ShellWord(const std::string& path) {
  // Any character outside this list causes quoting, a blank or a tilde for example.
  if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "/._-+") == std::string::npos) {
    return path;
  }
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the path closes them, adds an
  // escaped one and opens them again: it's becomes 'it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> OwnCopyHint(const std::string& exe_path) {
  // The last line can promise this name because cp into a folder keeps the file's own name.
  return {
      "norvel: settings are stored in the program file itself; configure a copy of your own:",
      "norvel:   " + CopyCommand(exe_path),
      "norvel: (cp -i asks before it replaces a copy you have; n keeps it and its settings)",
      "norvel: a new login, or PATH=~/.local/bin:$PATH, then runs that copy as " +
          ProgramName(exe_path),
  };
}

}  // namespace norvel
