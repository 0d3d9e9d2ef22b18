#include "platform/base/cleanup.h"

#include <gtest/gtest.h>

#include <utility>

namespace norvel {
namespace {

int g_order = 0;
int g_first = 0;
int g_second = 0;

void First() { g_first = ++g_order; }
void Second() { g_second = ++g_order; }

template <int N>
void Nothing() {}

template <int... N>
void AddMany(std::integer_sequence<int, N...>) {
  (AddCleanup(Nothing<N>), ...);
}

TEST(Cleanups, EachRunsOnceInTheOrderRegisteredAndAFullListAborts) {
  AddCleanup(First);
  AddCleanup(Second);
  AddCleanup(First);  // already there: no second run
  RunCleanups();
  EXPECT_EQ(g_first, 1);
  EXPECT_EQ(g_second, 2);
  EXPECT_EQ(g_order, 2);
  // A step that finds no room must not go missing without a word.
  EXPECT_DEATH(AddMany(std::make_integer_sequence<int, 16>{}), "");
}

}  // namespace
}  // namespace norvel
