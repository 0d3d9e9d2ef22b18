// The tests' tmux fixture: whatever a test does, its server and socket go.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::TempDir;
using testing::Tmux;

// The fixture leaves no server and no socket behind, also when the test
// that holds it fails.
std::string tmux_socket_seen;  // static: the failing statement below may use no local
void FailWithTmuxOpen() {
  TempDir dir;
  Tmux tmux(dir.path());
  tmux_socket_seen = tmux.SocketPath();
  ASSERT_TRUE(std::filesystem::exists(tmux_socket_seen)) << tmux_socket_seen;
  ASSERT_TRUE(tmux.WaitFor("never shown", 0)) << "the failure this test makes";
}

TEST(TmuxFixture, RemovesServerAndSocketWhenItsTestFails) {
  EXPECT_FATAL_FAILURE(FailWithTmuxOpen(), "the failure this test makes");
  ASSERT_FALSE(tmux_socket_seen.empty());
  EXPECT_NE(tmux_socket_seen.find("/tmux-" + std::to_string(::getuid()) + "/norvel-test-"),
            std::string::npos)
      << tmux_socket_seen;
  EXPECT_FALSE(std::filesystem::exists(tmux_socket_seen)) << tmux_socket_seen;
  EXPECT_NE(std::system(("tmux -S " + tmux_socket_seen + " has-session 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace norvel
