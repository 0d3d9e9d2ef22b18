/*
 * Keeps one process-wide hook that can make file operations fail; while it is empty, the answer is
 * 0.
 */
#include "platform/base/fault_hook.h"

#include <utility>

namespace norvel {
namespace {

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

}  // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

int InjectedFault(IoOp op, std::string_view path) {
  const FaultHook& hook = Hook();
  return hook ? hook(op, path) : 0;
}

}  // namespace norvel
