// What must be undone however the program ends, even inside the handler
// of a terminating signal: each part that leaves something behind (a
// temporary file, the terminal's modes) registers its own step here.
#pragma once

namespace norvel {

// A step that may run inside a signal handler: async-signal-safe calls
// on plain saved data only.
using Cleanup = void (*)();

// Adds `cleanup` once (a second registration of the same step is none).
// The list is short and fixed; a part that would overflow it aborts the
// program at once, as a fault to be mended, never one that is skipped.
void AddCleanup(Cleanup cleanup);

// Runs every registered step, in the order registered. Async-signal-safe.
void RunCleanups();

}  // namespace norvel
