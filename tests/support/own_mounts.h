// Mounts that belong to one test's process: made after OwnMounts(), they
// are seen by it and what it starts, by nothing else, and they go when the
// process ends, however it ends (a timeout's kill too), so that no run of
// the suite finds another's mounts under its temporary folder.
#pragma once

#include <sched.h>
#include <sys/mount.h>

namespace norvel::testing {

// False where the system lets no test have a mount namespace of its own.
inline bool OwnMounts() {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace norvel::testing
