// One key out of a set, for yes/no questions and one-letter choices.
#pragma once

#include <cstdint>

#include "input/keys.h"
#include "platform/terminal/console.h"
#include "strings/short_string.h"

namespace norvel {

// One key out of `allowed` (either case unless exact_case), fed a key at
// a time. Each code counts on its own, and an extended key comes as the
// two a PC keyboard gives for it, 0 and then its scan code, so that its
// scan code is tested like a character. An empty set takes the first code.
class Choice {
 public:
  Choice(const ShortString& allowed, bool exact_case);
  // Accepted once a key of the set came; any other key is dropped.
  EditStep Act(std::uint8_t key);
  // The key taken, in upper case unless exact_case.
  std::uint8_t chosen() const { return chosen_; }

 private:
  bool Takes(std::uint8_t code);

  ShortString set_;
  bool exact_case_;
  std::uint8_t chosen_ = 0;
};

// Waits for a key of the choice and returns it. Nothing is echoed.
std::uint8_t ChooseKey(Console& console, const ShortString& allowed, bool exact_case);

}  // namespace norvel
