#include "platform/terminal/standard_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace norvel {
namespace {

Outlet OutletOf(int fd, const struct stat& st) {
  if (::isatty(fd) == 1) return Outlet::kTerminal;
  return S_ISREG(st.st_mode) ? Outlet::kFile : Outlet::kOther;
}

// One terminal, also when reached through two device nodes (/dev/tty,
// /dev/pts/N).
bool SameTerminal(int a, const struct stat& sa, int b, const struct stat& sb) {
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev &&
         ::isatty(a) == 1 && ::isatty(b) == 1;
}

}  // namespace

Outlets SeeOutlets(const Console& console) {
  Outlets outlets = SeeOutlets();
  outlets.out_failed = console.OutputFailed();
  return outlets;
}

Outlets SeeOutlets() {
  Outlets outlets;
  struct stat in, out, err;
  const bool have_in = ::fstat(0, &in) == 0;
  const bool have_out = ::fstat(1, &out) == 0;
  const bool have_err = ::fstat(2, &err) == 0;
  if (have_out) outlets.out = OutletOf(1, out);
  if (have_err) outlets.err = OutletOf(2, err);
  outlets.err_is_out =
      have_out && have_err &&
      ((out.st_dev == err.st_dev && out.st_ino == err.st_ino) || SameTerminal(1, out, 2, err));
  outlets.err_is_keys = have_in && have_err && SameTerminal(0, in, 2, err);
  return outlets;
}

void TellStandardError(Console& console, std::string_view line, ErrorWay way) {
  switch (way) {
    case ErrorWay::kNone: return;
    case ErrorWay::kThroughConsole:
      if (console.CursorColumn() != 1) console.WriteLine();
      console.WriteLine(line);
      return;
    case ErrorWay::kWrite:
      console.ShowNow();
      TellStandardError(line);
      return;
  }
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

void TellDone(Console& console, std::string_view line) {
  if (RouteFor(Line::kDone, SeeOutlets(console)).console) {
    console.WriteLine(line);
    // Out at once: should a later step fail, or a signal end the run, the
    // user knows what became of the file.
    console.ShowNow();
  }
  // Asked again: the write just made may be the one that failed.
  TellStandardError(console, "norvel: " + std::string(line),
                    RouteFor(Line::kDone, SeeOutlets(console)).error);
}

}  // namespace norvel
