// Replacing a file in one step while it keeps what it is: the executable's
// rewrite and COPY both go through here.
#pragma once

#include <functional>
#include <string_view>

#include "platform/file.h"

namespace norvel {

// Puts a new file in the place of `target` in one step: `fill` writes it
// beside the target, then it is given `permissions`, flushed to disk and
// renamed over the target. On any failure the new file is removed, the
// target stays as it was, and the failure goes on to the caller, told as
// a failure to replace the target: the user never saw the hidden name.
void ReplaceFile(std::string_view target, const FilePermissions& permissions,
                 const std::function<void(File&)>& fill);

// Stops the run (error 5, "cannot replace") unless ReplaceFile could put a
// new file in the place of `path` and give it the old owner: the user may
// write the file, its folder lets it be replaced, and the owner could be
// given back. Asked before any work that the replacement would keep.
void CheckReplaceable(std::string_view path);

// Unlinks the temporary file being written, if any. Async-signal-safe: for
// the handlers of terminating signals, so that no half-written file stays.
void RemovePendingTempFile();

// Puts a copy of `source` in the place of `target` in one step, with the
// source's mode and owner; on failure `target` is as it was.
void CopyFile(std::string_view source, std::string_view target);

}  // namespace norvel
