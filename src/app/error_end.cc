/*
 * Puts one error text on the console, on standard error or on both, as the route decides.
 */
#include "app/error_end.h"

#include "platform/terminal/standard_error.h"

namespace norvel {

int ErrorEnd(Console& console, const std::string& text) {
  return ErrorEnd(console, text, SeeOutlets(console));
}

int ErrorEnd(Console& console, const std::string& text, const Outlets& outlets) {
  const Route route = RouteFor(Line::kNews, outlets);
  if (route.console) {
    // An unfinished row is ended first, so the error starts in column 1.
    if (console.CursorColumn() != 1) console.WriteLine();
    console.WriteLine("Error: " + text);
  }
  TellStandardError(console, "norvel: " + text, route.error);
  return 1;
}

}  // namespace norvel
