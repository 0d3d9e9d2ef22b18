// Keys as a slow link delivers them: each step's bytes come `gap` ms after
// the step before, on a clock of the test's own, so that a wait is
// scripted rather than slept.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/console.h"

namespace norvel::testing {

class TimedKeys : public KeySource {
 public:
  struct Step {
    long long gap_ms;
    std::string bytes;
  };
  explicit TimedKeys(std::vector<Step> steps, bool typed = true)
      : steps_(std::move(steps)), typed_(typed) {
    if (!steps_.empty()) due_ = steps_.front().gap_ms;
  }

  int ReadByte(int timeout_ms) override {
    while (step_ < steps_.size() && at_ >= steps_[step_].bytes.size()) Next();
    if (step_ >= steps_.size()) return kEnd;
    if (at_ == 0 && due_ > 0) {
      if (timeout_ms >= 0 && due_ > timeout_ms) {
        now_ += timeout_ms;
        due_ -= timeout_ms;
        return kTimeout;
      }
      now_ += due_;
      due_ = 0;
    }
    return static_cast<unsigned char>(steps_[step_].bytes[at_++]);
  }
  void Discard() override { step_ = steps_.size(); }
  bool FromTerminal() const override { return typed_; }
  long long NowMs() const override { return now_; }

 private:
  void Next() {
    ++step_;
    at_ = 0;
    if (step_ < steps_.size()) due_ = steps_[step_].gap_ms;
  }

  std::vector<Step> steps_;
  bool typed_;
  std::size_t step_ = 0, at_ = 0;
  long long due_ = 0;
  long long now_ = 1000;
};

}  // namespace norvel::testing
