// The program's own error ends ("Error: ..."), told the same way wherever
// the run stops.
#pragma once

#include <string>

#include "platform/terminal/console.h"

namespace norvel {

// The line on the console, and the same news on standard error for a user
// whose output goes elsewhere, unless told not to. Returns the exit
// status, 1.
int ErrorEnd(Console& console, const std::string& text, bool tell_standard_error = true);

}  // namespace norvel
