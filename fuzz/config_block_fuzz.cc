// Any 150 bytes behind an image: the block test, the read and the load.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config_string.h"
#include "strings/words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One file for the whole run, without a name from the start: the load
  // reaches it through the descriptor, and nothing is left behind however
  // the run ends.
  static const int fd = [] {
    std::string name = (std::filesystem::temp_directory_path() / "norvel-fuzz-XXXXXX").string();
    const int made = ::mkstemp(name.data());
    if (made < 0) std::abort();
    ::unlink(name.c_str());
    return made;
  }();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string image(64, '\x7f');
  image.append(reinterpret_cast<const char*>(data), size < 150 ? size : 150);
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size())) {
    std::abort();
  }
  norvel::ConfigState state;
  state.exe_path = path;
  bool loaded = norvel::LoadConfig(state);
  if (loaded != (state.status == norvel::kStatusLoaded)) std::abort();
  if (loaded && norvel::WordCount(state.config_string) != 7) std::abort();
  if (state.config_string.size() > 137) std::abort();
  if (state.status == norvel::kStatusNotConfigured && !state.config_string.empty()) std::abort();
  return 0;
}
