// Compares two texts line by line and, when they differ, says where: the
// first differing line of each, instead of two whole files on the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace norvel::testing {

inline ::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t line = 1, start = 0;
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common && actual[i] == expected[i]; ++i) {
    if (actual[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  auto line_at = [start](const std::string& text) {
    if (start >= text.size()) return std::string("(end of text)");
    std::size_t end = text.find('\n', start);
    return ::testing::PrintToString(
        text.substr(start, end == std::string::npos ? end : end - start));
  };
  return ::testing::AssertionFailure()
         << "first difference in line " << line << "\n  actual:   " << line_at(actual)
         << "\n  expected: " << line_at(expected) << "\n  (" << actual.size() << " and "
         << expected.size() << " bytes)";
}

}  // namespace norvel::testing
