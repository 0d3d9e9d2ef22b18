#include "platform/terminal/standard_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/terminal/terminal.h"

namespace norvel {
namespace {

// Standard error is the very file, pipe or terminal that standard output
// is (`> log 2>&1`, `2>&1 | less`, one terminal): a line the console shows
// already is then in front of the user once.
bool StandardErrorIsStandardOutput() {
  struct stat out, err;
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  if (out.st_dev == err.st_dev && out.st_ino == err.st_ino) return true;
  // One terminal reached through two device nodes (/dev/tty, /dev/pts/N).
  return S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev &&
         ::isatty(1) == 1 && ::isatty(2) == 1;
}

}  // namespace

void TellStandardError(Console& console, std::string_view line, OnSameTerminal same) {
  if (same == OnSameTerminal::kSkip && StandardErrorIsStandardOutput()) return;
  if (StandardErrorIsTheConsole()) {
    if (console.CursorColumn() != 1) console.WriteLine();
    console.WriteLine(line);
    return;
  }
  console.ShowNow();
  TellStandardError(line);
}

bool StandardErrorIsTheKeysTerminal() {
  struct stat in, err;
  return ::isatty(0) == 1 && ::isatty(2) == 1 && ::fstat(0, &in) == 0 && ::fstat(2, &err) == 0 &&
         in.st_rdev == err.st_rdev;
}

void TellStandardError(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it: the exit status still does
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace norvel
