// NORVEL: the Simtel20 index into a lightened index and a cataloger import file.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/files/program_file.h"
#include "platform/terminal/console.h"
#include "platform/terminal/machine.h"
#include "platform/terminal/routing.h"
#include "platform/terminal/standard_error.h"
#include "platform/terminal/terminal.h"

int main(int argc, char** argv) {
  const char* argument0 = argc > 0 ? argv[0] : nullptr;
  // With argc 0 both ends are argv, giving an empty list; argv + 1 would start the range past its
  // end.
  std::vector<std::string> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  int status;
  try {
    norvel::RealMachine real;
    // The lambda holds real by reference, so real must be declared first and outlive machine.
    norvel::Machine machine{real.console(), real.speaker(),
                            [&real]() -> norvel::Console& { return real.DialogConsole(); }};
    status = real.End(norvel::RunNorvel(machine, arguments, norvel::FindProgramFile(argument0)));
  } catch (const std::exception& e) {  // the terminal is restored by then
    // The message depends on the route for errors, the status does not: 70 is returned even when
    // nothing is written.
    if (norvel::RouteFor(norvel::Line::kLast, norvel::SeeOutlets()).error !=
        norvel::ErrorWay::kNone) {
      norvel::TellStandardError(std::string("norvel: ") + e.what());
    }
    status = 70;
  }
  return status;
}
