// What is known of a file before another takes its place. Internal to the
// platform's file code.
#pragma once

#include <optional>
#include <string_view>

#include "platform/files/file_attributes.h"

namespace norvel {

// The attributes the replacement must keep, or nullopt when nothing has
// the name yet. Stops the run (access denied, or busy) where the system
// would refuse the new file the name at the end: an append-only or
// immutable file or folder, or a file that is a mount point of its own
// (bind-mounted over a name).
std::optional<FileAttributes> ExamineTarget(std::string_view target);

}  // namespace norvel
