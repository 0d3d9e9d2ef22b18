#include "platform/terminal_modes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "config/config_block.h"
#include "config/config_string.h"
#include "platform/fault_hook.h"
#include "platform/io_error.h"
#include "platform/terminal.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::FileCount;
using testing::TempDir;
using testing::WriteFile;

// SIGTERM while the new executable is half written: the program's own
// handler runs in a child that the file layer's fault hook holds still.
TEST(SignalHandlers, ATerminatingSignalRemovesTheTemporaryFile) {
  TempDir dir;
  std::string exe = dir / "norvel";
  WriteFile(exe, std::string(512 * 1024, '\x90'));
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
    SetFaultHook([&](IoOp op, std::string_view path) {
      if (op == IoOp::kWrite && path.find(".norvel-") != std::string_view::npos && ++writes == 3) {
        ssize_t put = ::write(ready[1], "w", 1);
        (void)put;
        for (;;) ::pause();  // slow: the signal comes here
      }
      return 0;
    });
    auto storage = ConfigText("A Y B Y C KEEP 10").ToStorage();
    AppendConfigBlock(exe, storage.data(), kConfigDataSize);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(FileCount(dir.path()), 2);  // the temporary file, partly written
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(FileCount(dir.path()), 1);
  EXPECT_EQ(std::filesystem::file_size(exe), 512u * 1024);
}

}  // namespace
}  // namespace norvel
