// Test hook of the file layer: asked before each system call it makes; a
// non-zero answer makes that call fail with this errno. Empty in the program.
#pragma once

#include <functional>
#include <string_view>

#include "platform/io_error.h"

namespace norvel {

using FaultHook = std::function<int(IoOp op, std::string_view path)>;
void SetFaultHook(FaultHook hook);
int InjectedFault(IoOp op, std::string_view path);
// Stops the run with the injected errno, if the hook gives one.
void CheckFault(IoOp op, std::string_view path);

}  // namespace norvel
