// Jobs in tmux's shell, as job control moves them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/tmux.h"

namespace norvel::testing {

// `command` (the dialog, or another reader of the terminal) started with
// `&`, once the shell lists its job as stopped: it stops before its first
// question, after the banner.
inline ::testing::AssertionResult StartedInTheBackgroundAndStopped(Tmux& tmux,
                                                                   const std::string& command) {
  tmux.Command("clear; " + command + " &");
  if (!tmux.WaitFor("/? for help")) return ::testing::AssertionFailure() << tmux.Screen();
  // Quoted, so that the typed command line itself does not match.
  tmux.Command("until jobs | grep -q Stopped; do sleep 0.1; done; echo job-st''opped");
  if (!tmux.WaitFor("job-stopped")) return ::testing::AssertionFailure() << tmux.Screen();
  return ::testing::AssertionSuccess();
}

}  // namespace norvel::testing
