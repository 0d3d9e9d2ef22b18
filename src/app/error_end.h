// The program's own error ends ("Error: ..."), told the same way wherever
// the run stops.
#pragma once

#include <string>

#include "platform/terminal/console.h"
#include "platform/terminal/routing.h"

namespace norvel {

// The line on the console, and the same news on standard error for a user
// whose output goes elsewhere, as RouteFor says for the outputs as they
// are now, or as `outlets` gives them. Returns the exit status, 1.
int ErrorEnd(Console& console, const std::string& text);
int ErrorEnd(Console& console, const std::string& text, const Outlets& outlets);

}  // namespace norvel
