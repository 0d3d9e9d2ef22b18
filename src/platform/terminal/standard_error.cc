#include "platform/terminal/standard_error.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/terminal/terminal.h"

namespace norvel {

void TellStandardError(Console& console, std::string_view line, OnSameTerminal same) {
  if (StandardErrorIsTheConsole()) {
    if (same == OnSameTerminal::kSkip) return;
    if (console.CursorColumn() != 1) console.WriteLine();
    console.WriteLine(line);
    return;
  }
  console.ShowNow();
  TellStandardError(line);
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
