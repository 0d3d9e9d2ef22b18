#include "platform/base/runtime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Without /proc the program finds itself as the shell did: a path in
// argument 0, or a bare name looked up on PATH.
TEST(ExecutableFromArgument, PathOrSearchOnPath) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::create_directory(dir / "other");
  std::string real = std::filesystem::canonical(dir.path()).string() + "/bin/norvel";
  WriteFile(dir / "bin/norvel", "#!/bin/sh\n");
  ::chmod((dir / "bin/norvel").c_str(), 0755);
  WriteFile(dir / "other/norvel", "not executable");
  ::chmod((dir / "other/norvel").c_str(), 0644);
  std::filesystem::create_symlink(dir / "bin/norvel", dir / "link");

  const char* saved = std::getenv("PATH");
  std::string old_path = saved != nullptr ? saved : "";
  ::setenv("PATH", (dir / "missing" + ":" + dir / "other" + ":" + dir / "bin").c_str(), 1);
  struct Case {
    std::string argument0, found;
  } cases[] = {
      {dir / "link", real},  // a path: links resolved
      {dir / "bin/../bin/norvel", real},
      {"norvel", real},  // searched: a file that cannot run is passed over
      {"absent", ""},
      {dir / "absent", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecutableFromArgument(c.argument0), c.found) << c.argument0;
  ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace norvel
