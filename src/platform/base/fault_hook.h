// Test hook of the file layer: asked once for each checked operation; a
// non-zero answer makes that operation fail with this errno, as if the
// system had said so. Empty in the program.
#pragma once

#include <cerrno>
#include <functional>
#include <string_view>

#include "platform/base/io_error.h"

namespace norvel {

using FaultHook = std::function<int(IoOp op, std::string_view path)>;
void SetFaultHook(FaultHook hook);
int InjectedFault(IoOp op, std::string_view path);

// One system call of a checked operation, through the hook: what `call`
// returns, or -1 with the injected errno in errno when the hook fails it.
template <class Call>
auto Attempt(IoOp op, std::string_view path, Call&& call) -> decltype(call()) {
  if (int e = InjectedFault(op, path); e != 0) {
    errno = e;
    return -1;
  }
  return call();
}

// As Attempt, and a failure stops the run: the common case, one line.
template <class Call>
auto Checked(IoOp op, std::string_view path, Call&& call) -> decltype(call()) {
  auto result = Attempt(op, path, call);
  if (result < 0) IoErrorStop(op, path, errno);
  return result;
}

}  // namespace norvel
