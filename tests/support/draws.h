// Numbers for the tests that compare a fast path with a plain one on
// made-up text: the same sequence on every run and machine, so that a
// failure can be run again as it was.
#pragma once

#include <cstdint>

namespace norvel::testing {

class Draws {
 public:
  explicit Draws(std::uint32_t seed) : seed_(seed) {}
  // A number below n.
  std::uint32_t operator()(std::uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % n;
  }

 private:
  std::uint32_t seed_;
};

}  // namespace norvel::testing
