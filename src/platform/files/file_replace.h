// Replacing a file in one step while it keeps what it is: the executable's
// rewrite and COPY both go through here.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string_view>

#include "platform/files/checked_steps.h"
#include "platform/files/file.h"

namespace norvel {

// Puts a new file in the place of `target` in one step. `fill` writes it
// beside the target, where it has no name while the file system allows;
// then it is given the target's mode, owner, group, ACL and extended
// attributes (or, with no target yet, what a plain create gives), flushed,
// renamed over the target, and the folder is flushed: after a power cut
// the name holds the old file or the whole new one. On any failure the new
// file is gone, the target stays as it was, and the failure goes on to the
// caller, told as a failure to replace the target: the user never saw the
// hidden name. `in_place` runs once the target's name holds the new file,
// before its close and the folder's flush: what it tells the user is then
// told before that flush can fail.
// With `old`, the name is replaced only while it holds that file, as
// COPY's step checks it (see checked_steps.h): false, and nothing
// replaced, where it no longer does.
bool ReplaceFile(std::string_view target, const std::function<void(File&)>& fill,
                 const std::function<void()>& in_place = {}, const ExpectedFile* old = nullptr);

// Stops the run (error 5, "cannot replace") unless ReplaceFile could put a
// new file in the place of `path`: the new file is made beside it, given
// all it would have to keep and room for the old file's bytes and
// `grows_by` more (else error 101), then taken away again. Asked before
// any work that the replacement would keep.
void CheckReplaceable(std::string_view path, off_t grows_by = 0);

// COPY: a copy of `source` put in the place of `old.path` as ReplaceFile
// does, keeping that file's identity as cp onto an existing file does;
// the new file takes the name by exchange with what it holds, which is
// removed only when it is `old` (see checked_steps.h); otherwise the copy
// goes and the name keeps its file. The source is copied only when the
// file its open reaches is the one expected (else kKept, about
// `source.path`). `before` runs once the copy is flushed, before the look
// that decides and the exchange.
StepOutcome CopyOver(const ExpectedFile& source, const ExpectedFile& old,
                     const std::function<void()>& in_place = {},
                     const std::function<void()>& before = {});

}  // namespace norvel
