/*
 * Runs SpeakerSweep against an in-memory port that logs its traffic, then checks the number of
 * writes, that only bit 1 varies, and that the starting byte is back at the end.
 */
#include "platform/terminal/speaker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace norvel {
namespace {

class RecordingPort : public SpeakerPort {
 public:
  explicit RecordingPort(std::uint8_t start) : value(start) {}
  std::uint8_t Read() override {
    ++reads;
    return value;
  }
  void Write(std::uint8_t v) override {
    value = v;
    writes.push_back(v);
  }
  std::uint8_t value;
  int reads = 0;
  std::vector<std::uint8_t> writes;
};

TEST(SpeakerSweep, TogglesBitOneAndLeavesThePortAsFound) {
  struct Case {
    int from, to, count;
    // Twice the distance times count: 1 to 300 with count 2 gives 2 * 299 * 2 = 1196. Counts below
    // 1 expect none, as does 16384, where that product would be 65536.
    std::size_t writes;
  } cases[] = {
      {1, 150, 1, 298}, {1, 300, 2, 1196}, {5, 5, 1, 0},     {150, 1, 1, 298},
      {1, 150, 0, 0},   {1, 150, -3, 0},   {1, 3, 16384, 0}, {-2, 2, 1, 8},
  };
  for (const auto& c : cases) {
    RecordingPort port(0x4D);  // timer gate and other bits set
    SpeakerSweep(port, static_cast<std::int16_t>(c.from), static_cast<std::int16_t>(c.to),
                 static_cast<std::int16_t>(c.count));
    EXPECT_EQ(port.writes.size(), c.writes) << c.from << "," << c.to << "," << c.count;
    // One read is expected even of sweeps that write nothing.
    EXPECT_EQ(port.reads, 1);
    EXPECT_EQ(port.value, 0x4D);
    for (std::uint8_t w : port.writes) EXPECT_EQ(w & ~0x02, 0x4D & ~0x02);
  }
}

}  // namespace
}  // namespace norvel
