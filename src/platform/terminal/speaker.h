// The speaker sweep: a square wave whose half-period slides one step at a
// time, made by toggling bit 1 of the system control port.
#pragma once

#include <cstdint>

namespace norvel {

class SpeakerPort {
 public:
  virtual ~SpeakerPort() = default;
  virtual std::uint8_t Read() = 0;
  virtual void Write(std::uint8_t value) = 0;
};

void SpeakerSweep(SpeakerPort& port, std::int16_t from, std::int16_t to, std::int16_t count);

// No user program reaches the real port: this one keeps the byte and counts
// the toggles, so that a sweep can be turned into a terminal bell.
class CountingSpeakerPort : public SpeakerPort {
 public:
  std::uint8_t Read() override { return value_; }
  void Write(std::uint8_t value) override {
    value_ = value;
    ++writes_;
  }
  unsigned long writes() const { return writes_; }
  void ResetWrites() { writes_ = 0; }

 private:
  std::uint8_t value_ = 0;
  unsigned long writes_ = 0;
};

}  // namespace norvel
