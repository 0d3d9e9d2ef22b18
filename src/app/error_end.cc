/*
 * Finishes a partly written row first, so the error starts in column 1, then repeats the text for
 * standard error.
 */
#include "app/error_end.h"

#include "platform/terminal/standard_error.h"

namespace norvel {

int ErrorEnd(Console& console, const std::string& text, bool tell_standard_error) {
  if (console.CursorColumn() != 1) console.WriteLine();
  console.WriteLine("Error: " + text);
  if (tell_standard_error) TellStandardError(console, "norvel: " + text, OnSameTerminal::kSkip);
  return 1;
}

}  // namespace norvel
