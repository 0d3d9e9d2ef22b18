/*
 * Checks how the running program finds its own file: MappingAt picks a line out of text laid out
 * like /proc/self/maps, and FindProgramFile is compared with what /proc/self/exe says, both by
 * file identity and by path.
 */
#include "platform/files/program_file.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <ios>
#include <string>

#include "platform/files/file_identity.h"

namespace norvel {
namespace {

TEST(MappingAt, TheLineWhoseRangeHoldsTheAddress) {
  const std::string maps =
      "55b1c33a7000-55b1c33a9000 r--p 00000000 fe:00 247134        /usr/bin/cat\n"
      "55b1c33a9000-55b1c33ae000 r-xp 00002000 fe:00 247134        /opt/my tools/norvel\n"
      "7ffd1000-7ffd2000 rw-p 00000000 00:00 0                     [stack]\n"
      "7ffe0000-7ffe1000 r-xp 00000000 103:02 99 /x/norvel (deleted)\n";
  struct Case {
    // The start of a range belongs to it and the end does not: 0x55b1c33adfff is the last address
    // of the second line. Device numbers are read as hex, so 103:02 is major 0x103, and a path
    // keeps its blanks and any " (deleted)".
    std::uintptr_t address;
    const char* path;  // nullptr: no file there
    unsigned major, minor;
    unsigned long inode;
  } cases[] = {
      {0x55b1c33a9000, "/opt/my tools/norvel", 0xfe, 0, 247134},
      {0x55b1c33adfff, "/opt/my tools/norvel", 0xfe, 0, 247134},
      {0x55b1c33a8000, "/usr/bin/cat", 0xfe, 0, 247134},
      {0x55b1c33ae000, nullptr, 0, 0, 0},  // the end is not in the range
      {0x7ffd1500, nullptr, 0, 0, 0},      // no file: anonymous memory
      {0x7ffe0000, "/x/norvel (deleted)", 0x103, 2, 99},
      {0x1000, nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::optional<Mapping> m = MappingAt(maps, c.address);
    ASSERT_EQ(m.has_value(), c.path != nullptr) << std::hex << c.address;
    // Without a mapping there is nothing to compare; the zeros in those cases are only filler.
    if (!m) continue;
    EXPECT_EQ(m->path, c.path);
    EXPECT_EQ(m->major, c.major);
    EXPECT_EQ(m->minor, c.minor);
    EXPECT_EQ(m->inode, c.inode);
  }
}

TEST(FindProgramFile, IsTheRunningFile) {
  ProgramFile program = FindProgramFile(nullptr);
  ASSERT_TRUE(program.id.has_value());
  std::optional<FileId> executed = PathId("/proc/self/exe");
  ASSERT_TRUE(executed.has_value());
  EXPECT_TRUE(SameFile(*program.id, *executed));
  char link[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", link, sizeof link);
  ASSERT_GT(n, 0);
  // readlink writes no terminating null, so the string is built from the returned length.
  EXPECT_EQ(program.path, std::string(link, static_cast<std::size_t>(n)));
}

}  // namespace
}  // namespace norvel
