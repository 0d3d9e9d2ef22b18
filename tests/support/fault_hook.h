// The file layer's fault hook, set for one scope: a test that fails or
// throws half-way must not leave later tests running with faults.
#pragma once

#include <utility>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"

namespace norvel::testing {

class ScopedFaultHook {
 public:
  explicit ScopedFaultHook(FaultHook hook) { SetFaultHook(std::move(hook)); }
  ~ScopedFaultHook() { SetFaultHook(nullptr); }
  ScopedFaultHook(const ScopedFaultHook&) = delete;
  ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;
};

}  // namespace norvel::testing
