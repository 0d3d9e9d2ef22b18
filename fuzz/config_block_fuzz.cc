// Any 150 bytes behind an image: the block test, the read and the load.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config_block.h"
#include "config/config_string.h"
#include "platform/files/file.h"
#include "strings/words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/norvel-fuzz-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return std::string(name);
  }();
  std::string image(64, '\x7f');
  image.append(reinterpret_cast<const char*>(data), size < 150 ? size : 150);
  {
    norvel::File file = norvel::File::Create(path);
    file.WriteAll(image.data(), image.size());
    file.Close();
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
