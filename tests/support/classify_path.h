// Runs a piece of a test with each way of making byte masks that this
// machine has, and gives the program's own choice back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "strings/byte_masks.h"

namespace norvel::testing {

inline const char* PathName(ClassifyPath path) {
  switch (path) {
    case ClassifyPath::kPortable: return "portable";
    case ClassifyPath::kSse2: return "SSE2";
    case ClassifyPath::kAvx2: return "AVX2";
  }
  return "?";
}

template <typename Body>
void ForEachClassifyPath(Body body) {
  struct Restore {
    ~Restore() { UseClassifyPath(BestClassifyPath()); }
  } restore;
  for (ClassifyPath path : {ClassifyPath::kPortable, ClassifyPath::kSse2, ClassifyPath::kAvx2}) {
    if (!UseClassifyPath(path)) continue;
    SCOPED_TRACE(PathName(path));
    body(path);
  }
}

}  // namespace norvel::testing
