#include "platform/terminal/routing.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

constexpr Outlet kTty = Outlet::kTerminal;
constexpr Outlet kLog = Outlet::kFile;
constexpr Outlet kPipe = Outlet::kOther;
constexpr Outlet kRun = Outlet::kRunFile;
constexpr ErrorWay kNo = ErrorWay::kNone;
constexpr ErrorWay kWrite = ErrorWay::kWrite;
constexpr ErrorWay kDrawn = ErrorWay::kThroughConsole;

// Who hears each kind of line, for the worlds a run meets: every line
// stands once wherever the user looks, never in one of the run's files,
// and what became of the user's files reaches the user also when
// standard output fails.
TEST(Routing, WhoHearsEachLine) {
  struct Case {
    const char* world;
    Line line;
    Outlets outlets;
    bool console;
    ErrorWay error;
  } cases[] = {
      // An error end: on the console, and on standard error where that is
      // not the same file, pipe or terminal.
      {"news, one terminal", Line::kNews, {kTty, kTty, true}, true, kNo},
      {"news, > log", Line::kNews, {kLog, kTty}, true, kWrite},
      {"news, > log 2>&1", Line::kNews, {kLog, kLog, true}, true, kNo},
      {"news, | less, 2> err", Line::kNews, {kPipe, kLog}, true, kWrite},
      {"news, >> IN.IDX", Line::kNews, {kRun, kTty}, false, kWrite},
      {"news, >> IN.IDX 2>&1", Line::kNews, {kRun, kRun, true}, false, kNo},
      {"news, 2>> IN.IDX", Line::kNews, {kTty, kRun}, true, kNo},
      // The run-time error report is the console's own.
      {"report, one terminal", Line::kReport, {kTty, kTty, true}, true, kNo},
      {"report, >> IN.IDX", Line::kReport, {kRun, kTty}, false, kNo},
      // The reason behind it is standard error's alone; on the console's
      // terminal the console draws it.
      {"detail, one terminal", Line::kDetail, {kTty, kTty, true}, false, kDrawn},
      {"detail, two terminals", Line::kDetail, {kTty, kTty, false}, false, kWrite},
      {"detail, > log 2>&1", Line::kDetail, {kLog, kLog, true}, false, kWrite},
      {"detail, 2>> IN.IDX", Line::kDetail, {kTty, kRun}, false, kNo},
      // The dialog's abort: its own console showed it.
      {"dialog, one terminal", Line::kDialogNews, {kTty, kTty, true, true}, false, kNo},
      {"dialog, > log, err on the keys' terminal",
       Line::kDialogNews,
       {kLog, kTty, false, true, true},
       true,
       kNo},
      {"dialog, > log 2>&1", Line::kDialogNews, {kLog, kLog, true, false, true}, true, kNo},
      {"dialog, > log 2> err", Line::kDialogNews, {kLog, kLog, false, false, true}, true, kWrite},
      {"dialog, keys from a pipe, > log",
       Line::kDialogNews,
       {kLog, kTty, false, true, false},
       false,
       kWrite},
      // What became of the user's files: on the console; on standard error
      // too once standard output has failed.
      {"done, one terminal", Line::kDone, {kTty, kTty, true}, true, kNo},
      {"done, > log", Line::kDone, {kLog, kTty}, true, kNo},
      {"done, > /dev/full", Line::kDone, {kPipe, kTty, false, false, false, true}, true, kWrite},
      {"done, > full disk 2> err",
       Line::kDone,
       {kLog, kLog, false, false, false, true},
       true,
       kWrite},
      {"done, > full disk 2>&1", Line::kDone, {kLog, kLog, true, false, false, true}, true, kNo},
      // After the console: standard error alone.
      {"last, one terminal", Line::kLast, {kTty, kTty, true}, false, kWrite},
      {"last, 2>> IN.IDX", Line::kLast, {kTty, kRun}, false, kNo},
  };
  for (const auto& c : cases) {
    const Route route = RouteFor(c.line, c.outlets);
    EXPECT_EQ(route.console, c.console) << c.world;
    EXPECT_EQ(route.error, c.error) << c.world;
  }
}

}  // namespace
}  // namespace norvel
