// The new file that takes a target's place, beside it. Internal to the
// platform's file code (file_replace.cc).
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace norvel {

// Where the file system allows it, the new file has no name until it is
// whole and flushed, so that nothing of it is left whatever ends the run,
// SIGKILL and power cuts included; elsewhere it has a hidden name beside
// the target from the start, which the cleanup of a terminating signal
// removes. However the scope is left, a new file not put in place goes.
class StagedFile {
 public:
  // Made unnamed where the file system can, named where it cannot.
  explicit StagedFile(std::string_view target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Its path is the hidden name, or the pattern of one while there is none.
  File& file() { return file_; }
  // Gives it a hidden name beside the target, where it has none yet, and
  // returns that name. The caller holds signals until the name is used.
  const std::string& Name();
  // The hidden name no longer names the new file (it took the target's
  // name, or another file's is there now): it is not ours to remove.
  void LeaveTheName();

 private:
  File file_;
  std::string name_;    // the hidden name on disk, or empty
  std::string prefix_;  // the target's folder as a prefix of names ("" or "dir/")
};

}  // namespace norvel
