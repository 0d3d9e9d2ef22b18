// Answering the program in a terminal as a table: each step waits until
// the screen shows its text, then types its answer and presses its keys.
// A step whose text never shows fails with its number and the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/tmux.h"

namespace norvel::testing {

struct Answer {
  // A constructor, so that a step names only what it needs: {"[y,n]", "n"}.
  Answer(std::string wait_for, std::string typed = {}, std::string pressed = {})
      : shows(std::move(wait_for)), type(std::move(typed)), keys(std::move(pressed)) {}
  std::string shows;  // waited for first; empty: no wait
  std::string type;   // then typed as text
  std::string keys;   // then pressed, as tmux names them ("Enter", "Home Left")
};

inline ::testing::AssertionResult AnswerInTurn(Tmux& tmux, const std::vector<Answer>& answers) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    if (!a.shows.empty() && !tmux.WaitFor(a.shows)) {
      return ::testing::AssertionFailure()
             << "step " << i + 1 << ": the screen never showed \"" << a.shows << "\"\n"
             << tmux.Screen();
    }
    if (!a.type.empty()) tmux.Type(a.type);
    if (!a.keys.empty()) tmux.Keys(a.keys);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace norvel::testing
