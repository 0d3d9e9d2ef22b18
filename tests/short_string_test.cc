#include "strings/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace norvel {
namespace {

TEST(ShortString, KeepsBytesAndCutsAtCapacity) {
  const std::string binary("A\0Z\x80\xc9\xff", 6);
  EXPECT_EQ(ShortString(binary).str(), binary);
  EXPECT_EQ(ShortString(std::string(300, 'a')).size(), 255u);
  BasicShortString<137> config(std::string(200, 'c'));
  EXPECT_EQ(config.size(), 137u);
  auto storage = BasicShortString<137>("ab").ToStorage();
  EXPECT_EQ(storage.size(), 138u);
  EXPECT_EQ(storage[0], 2);
  EXPECT_EQ(storage[1], 'a');
  EXPECT_EQ(storage[3], 0);  // positions beyond the length are zeros
  storage[0] = 200;          // a damaged length byte reads no further than 137
  EXPECT_EQ(BasicShortString<137>::FromStorage(storage.data()).size(), 137u);
}

}  // namespace
}  // namespace norvel
