// The built program, copied into a test's own folder (it rewrites itself
// when configured), and ways to run it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config_block.h"
#include "config/config_string.h"
#include "support/config_block_present.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel::testing {

// One index record, its line end included: input enough for the tests
// that look at what becomes of the files rather than at the conversion.
inline const std::string kOneRecord = "\"V\",\"<D>\",\"A.ZIP\",\"1\",5,\"B\",6,\"x\"\r\n";

// Copies the program into `folder` and returns the copy's path.
inline std::string CopyProgram(const TempDir& folder, const std::string& name = "norvel") {
  std::string target = folder / name;
  std::filesystem::copy_file(NORVEL_BINARY, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

struct Result {
  int status;
  std::string out;
  std::string err = {};  // empty when it went into `out`
};

// Runs a command line in the folder with standard output into a file (not
// a terminal), keys from `keys` (no standard input when empty), and
// standard error into the same file, or into one of its own when `apart`.
// The files are kept elsewhere: the folder may be one the program cannot
// write.
inline Result RunPiped(const TempDir& folder, const std::string& command_line,
                       const std::string& keys = {}, bool apart = false) {
  TempDir scratch;
  std::string keys_file = scratch / "keys";
  WriteFile(keys_file, keys);
  std::string out_file = scratch / "out";
  std::string err_file = scratch / "err";
  std::string command = "cd " + ShellQuote(folder.path()) + " && " + command_line + " < " +
                        ShellQuote(keys_file) + " > " + ShellQuote(out_file) +
                        (apart ? " 2> " + ShellQuote(err_file) : " 2>&1");
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out_file),
          apart ? ReadFile(err_file) : std::string()};
}

// Stores a settings text in the program copy, as the dialog would.
inline void Configure(const std::string& program, const std::string& settings) {
  auto storage = ConfigText(settings).ToStorage();
  if (ConfigBlockPresent(program, kConfigDataSize)) {
    RewriteConfigBlock(program, storage.data(), kConfigDataSize);
  } else {
    AppendConfigBlock(program, storage.data(), kConfigDataSize);
  }
}

// Permission bits do not stop root, and CI runs as root: such cases run
// the program as "nobody" there.
inline std::string Unprivileged(const std::string& command) {
  if (::geteuid() != 0) return command;
  return "setpriv --reuid=65534 --regid=65534 --clear-groups -- " + command;
}

// A FIFO in the folder, held open for reading and writing (and not passed
// on to the program), so that the program's opens never wait: lines written
// to it wait in the pipe, and closing it is the end of the input.
inline int HeldFifo(const TempDir& folder, const std::string& name) {
  std::string path = folder / name;
  if (::mkfifo(path.c_str(), 0600) != 0) return -1;
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

inline std::string SourceFile(const std::string& relative) {
  return ReadFile(std::string(NORVEL_SOURCE_DIR) + "/" + relative);
}

}  // namespace norvel::testing
