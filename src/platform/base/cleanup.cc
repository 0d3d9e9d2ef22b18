#include "platform/base/cleanup.h"

#include <csignal>
#include <cstdlib>

namespace norvel {
namespace {

constexpr int kMostCleanups = 8;

// A slot is filled before the count grows, so a handler that interrupts
// a registration sees only whole entries.
Cleanup g_cleanups[kMostCleanups];
volatile std::sig_atomic_t g_count = 0;

}  // namespace

void AddCleanup(Cleanup cleanup) {
  for (int i = 0; i < g_count; ++i) {
    if (g_cleanups[i] == cleanup) return;
  }
  if (g_count == kMostCleanups) std::abort();
  g_cleanups[g_count] = cleanup;
  g_count = g_count + 1;
}

void RunCleanups() {
  for (int i = 0; i < g_count; ++i) g_cleanups[i]();
}

}  // namespace norvel
