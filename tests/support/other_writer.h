// Another program that writes a file in place, as a restore tool or
// `rsync --inplace -t` does: the bytes at the start, then the times put
// back, so that only the change time shows it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace norvel::testing {

// False when the write failed.
inline bool WriteInPlace(int fd, const std::string& bytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::futimens(fd, times) == 0;
}

// Whether this file system grants this user a read lease on a file of its
// own in `dir`: where it does not, a run keeps to its looks alone.
inline bool LeasesHere(const TempDir& dir) {
  const std::string probe = dir / ".lease-probe";
  WriteFile(probe, "");
  const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  const bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) ::close(fd);
  std::remove(probe.c_str());
  return granted;
}

}  // namespace norvel::testing
