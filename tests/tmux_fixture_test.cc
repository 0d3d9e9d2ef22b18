// The tests' tmux fixture: whatever a test does, its server and socket go;
// a settled resize is the size the pane keeps.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::TempDir;
using testing::Tmux;

// The fixture leaves no server, no socket and no folder behind, also when
// the test that holds it fails.
std::string tmux_socket_seen;  // static: the failing statement below may use no local
pid_t tmux_server_seen = 0;
void FailWithTmuxOpen() {
  TempDir dir;
  Tmux tmux(dir.path());
  tmux_socket_seen = tmux.SocketPath();
  tmux_server_seen = std::stoi(tmux.Format("#{pid}"));
  ASSERT_TRUE(std::filesystem::exists(tmux_socket_seen)) << tmux_socket_seen;
  ASSERT_TRUE(tmux.WaitFor("never shown", 0)) << "the failure this test makes";
}

TEST(TmuxFixture, RemovesServerAndSocketWhenItsTestFails) {
  EXPECT_FATAL_FAILURE(FailWithTmuxOpen(), "the failure this test makes");
  ASSERT_FALSE(tmux_socket_seen.empty());
  ASSERT_GT(tmux_server_seen, 0);
  const std::filesystem::path socket(tmux_socket_seen);
  EXPECT_FALSE(std::filesystem::exists(socket.parent_path())) << tmux_socket_seen;
  // The server ends once it has answered its client: gone, or a zombie
  // that its parent has yet to reap.
  const std::string stat = "/proc/" + std::to_string(tmux_server_seen) + "/stat";
  bool gone = false;
  for (int i = 0; i < 2000 && !gone; ++i) {
    const std::string now = testing::ReadFile(stat);
    gone = now.empty() || now.find(") Z ") != std::string::npos;
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone) << tmux_server_seen;
}

// A settled size after a burst is the pane terminal's last: tmux hands out
// no size of the burst after it. Here the terminal has the size already
// from the burst while the burst's last two sizes wait in tmux's queue,
// which hands them out (33, then 80 again) a quarter of a second later.
TEST(TmuxFixture, AResizeAfterABurstSettlesOnceTheBurstIsSpent) {
  TempDir dir;
  Tmux tmux(dir.path());
  tmux.Resize(33, 25, false);
  tmux.Resize(80, 25, false);
  ASSERT_TRUE(tmux.WaitForTerminalSize(80, 25));  // tmux gathers what comes now
  tmux.Resize(33, 25, false);
  ASSERT_TRUE(tmux.Resize(80, 25));
  // Longer than tmux gathers resizes: the terminal keeps the size.
  const int fd = ::open(tmux.Device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 50; ++i) {
    struct winsize size {};
    ASSERT_EQ(::ioctl(fd, TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_col, 80) << "after " << i * 10 << " ms";
    if (size.ws_col != 80) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
}

}  // namespace
}  // namespace norvel
