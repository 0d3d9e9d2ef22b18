#include "platform/terminal/terminal_modes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "config/config_string.h"
#include "platform/base/fault_hook.h"
#include "platform/files/checked_steps.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_replace.h"
#include "platform/files/file_names.h"
#include "platform/base/io_error.h"
#include "platform/terminal/terminal.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::FileCount;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A signal while the new file is half written: the program's own handler
// runs in a child that the file layer's fault hook holds still. Where the
// file system makes unnamed files, the new file has no name until it is
// whole, so not even SIGKILL leaves anything behind; where it does not
// (the hook refuses the first create as such a file system would), the
// hidden name is taken away by the handler.
TEST(SignalHandlers, ATerminatingSignalLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    int sig;
    bool unnamed;  // the file system makes unnamed files
    bool copy;     // COPY's replace, else the executable's rewrite
  } cases[] = {
      {"rewrite, SIGTERM, named temporary", SIGTERM, false, false},
      {"rewrite, SIGTERM", SIGTERM, true, false},
      {"rewrite, SIGKILL", SIGKILL, true, false},
      {"COPY, SIGKILL", SIGKILL, true, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string exe = dir / "norvel";
    const std::string old_bytes(512 * 1024, '\x90');
    WriteFile(exe, old_bytes);
    WriteFile(dir / "index", std::string(3 * 1024 * 1024, 'i'));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      RealMachine real;  // the program's signal handlers, on no terminal
      int writes = 0;
      bool refused = c.unnamed;
      SetFaultHook([&](IoOp op, std::string_view path) {
        if (!IsHiddenName(path)) return 0;
        if (op == IoOp::kCreate && !refused) {
          refused = true;
          return EOPNOTSUPP;
        }
        // The rewrite: its old bytes copied, the block next.
        if (op == IoOp::kWrite && ++writes == (c.copy ? 1 : 2)) {
          ssize_t put = ::write(ready[1], "w", 1);
          (void)put;
          for (;;) ::pause();  // slow: the signal comes here
        }
        return 0;
      });
      if (c.copy) {
        CopyOver({dir / "index", *NameSnapshot(dir / "index")}, {exe, *NameSnapshot(exe)});
      } else {
        auto storage = ConfigText("A Y B Y C KEEP 10").ToStorage();
        AppendConfigBlock(exe, storage.data(), kConfigDataSize);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.what;
    ::close(ready[0]);
    // The new file, partly written: named only without unnamed files.
    EXPECT_EQ(FileCount(dir.path()), c.unnamed ? 2 : 3) << c.what;
    ::kill(child, c.sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.what << ": " << status;
    EXPECT_EQ(FileCount(dir.path()), 2) << c.what;
    EXPECT_TRUE(ReadFile(exe) == old_bytes) << c.what;
  }
}

}  // namespace
}  // namespace norvel
