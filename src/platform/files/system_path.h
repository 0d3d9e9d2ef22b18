// What the file layer's parts share in turning names into system calls.
// Internal to the platform's file code.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/io_error.h"
#include "platform/files/file.h"

namespace norvel {

inline FileId IdOf(const struct stat& st) {
  return FileId{st.st_dev, st.st_ino, S_ISREG(st.st_mode), S_ISFIFO(st.st_mode)};
}

inline FileSnapshot SnapshotOf(const struct stat& st) {
  return FileSnapshot{IdOf(st), st.st_size, st.st_mtim, st.st_ctim};
}

// The one rule for a NUL byte in a name: the system would read the name
// only up to it and so reach a different file, so such a name is one that
// does not exist. Nullopt for it, else the name as the system takes it.
inline std::optional<std::string> SystemName(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// SystemName where a failure stops the run: a NUL stops it as a missing
// file would.
std::string SystemPath(IoOp op, std::string_view path);

// The system says ENOENT both for a missing file and for a missing folder
// on the way to it; the run-time numbers tell them apart (2 and 3).
// `to`, for a rename, is the name whose folder is looked at.
[[noreturn]] void StopOnName(IoOp op, std::string_view path, int e, std::string_view to = {});

// A new hidden name beside the user's files: `prefix` (the folder as the
// start of names, "" or "dir/"), kHiddenPrefix and six letters or digits
// that differ from run to run and call to call.
std::string HiddenNameIn(std::string_view prefix);

// Trades the files of two names in one step (renameat2 RENAME_EXCHANGE):
// 0, the errno of the failure, or kCannotExchange where the file system
// or kernel has no such step. `told` is what the fault hook is asked about.
inline constexpr int kCannotExchange = -1;
int ExchangeNames(std::string_view told, const std::string& a, const std::string& b);
// Gives the file `from` a new hidden name beside `prefix`, never over
// another file; 0 with the name in `hidden`, or the errno (ENOENT: no file
// has the name). The hook is asked about (op, told).
int MoveAside(IoOp op, std::string_view told, const std::string& from, std::string_view prefix,
              std::string* hidden);
// Gives the file under `hidden` its name back, unless another file has
// taken that name meanwhile: then false, and it stays where it is.
bool PutBack(const std::string& hidden, const std::string& name);

// open(2) with the fault hook, retried after a signal (a FIFO without a
// writer waits here, and Ctrl-C may end the run); a failure stops the run.
int OpenChecked(IoOp op, std::string_view path, int flags, mode_t mode = 0);

}  // namespace norvel
