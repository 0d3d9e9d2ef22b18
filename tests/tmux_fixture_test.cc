// The tests' tmux fixture: whatever a test does, its server and socket go.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace norvel
