// NORVEL: the Simtel20 index into a lightened index and a cataloger list.
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/runtime.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status;
  {
    norvel::System system;
    norvel::Machine machine{system.console(), system.speaker()};
    status = norvel::RunNorvel(machine, arguments, norvel::RunningExecutablePath());
  }  // the terminal is restored here, before the process ends
  return status;
}
