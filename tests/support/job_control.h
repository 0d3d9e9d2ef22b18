// Jobs in tmux's shell, as job control moves them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel::testing {

// Starts the program under `sh -c` so that its pid can be read from "pid".
inline constexpr const char* kWithPid = "sh -c 'echo $$ > pid; exec ./norvel c'";
inline constexpr const char* kConvertWithPid = "sh -c 'echo $$ > pid; exec ./norvel'";

inline int Pid(const TempDir& dir) {
  for (int i = 0; i < 400 && ReadFile(dir / "pid").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::stoi(ReadFile(dir / "pid"));
}

// The process state letter of `pid` (R running, S waiting, T stopped).
inline char StateOf(int pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Generous, as the screen waits are.
inline bool WaitForState(int pid, char state) {
  for (int i = 0; i < 400 && StateOf(pid) != state; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return StateOf(pid) == state;
}

// `command` (the dialog, or another reader of the terminal) started with
// `&`, once the shell lists its job as stopped: it stops before its first
// question, after the banner.
inline ::testing::AssertionResult StartedInTheBackgroundAndStopped(Tmux& tmux,
                                                                   const std::string& command) {
  if (!tmux.ClearAndRun(command + " &") || !tmux.WaitFor("/? for help"))
    return ::testing::AssertionFailure() << tmux.Screen();
  // Quoted, so that the typed command line itself does not match; typed
  // behind the banner, which the job wrote after the prompt.
  tmux.TypeAhead("until jobs | grep -q Stopped; do sleep 0.1; done; echo job-st''opped");
  if (!tmux.WaitFor("job-stopped")) return ::testing::AssertionFailure() << tmux.Screen();
  return ::testing::AssertionSuccess();
}

}  // namespace norvel::testing
