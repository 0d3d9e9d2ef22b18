#include "config/config_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/io_error.h"

namespace norvel {
namespace {

constexpr std::uint8_t kMarker[11] = {10, 'P', 'C', 'k', 'S', ' ', 'S', 'M', 'O', 'D', 'F'};
constexpr std::uint8_t kEndByte = 0x1A;

off_t BlockSize(std::int16_t n) { return static_cast<off_t>(n) + 12; }

// The block as it is written: marker, data, end byte.
std::vector<std::uint8_t> BuildBlock(const std::uint8_t* buffer, std::int16_t n) {
  std::vector<std::uint8_t> block(kMarker, kMarker + sizeof kMarker);
  block.insert(block.end(), buffer, buffer + n);
  block.push_back(kEndByte);
  return block;
}

// The running program cannot be opened for writing (the system refuses a
// busy executable), and a reader must never see half a block. So the new
// file is built beside the executable and renamed over it in one step: the
// running process keeps its image, the next start sees the new block.
// `keep` bytes of the old file are copied, then the block is added.
void ReplaceExecutable(std::string_view exe_path, off_t keep, const std::uint8_t* buffer,
                       std::int16_t n) {
  File source = File::OpenRead(exe_path);
  // The old file's bits and owner: root reconfiguring another user's copy
  // must not make it root's.
  ReplaceFile(exe_path, source.Permissions(), [&](File& temp) {
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (off_t left = keep; left > 0;) {
      std::size_t want =
          left < static_cast<off_t>(chunk.size()) ? static_cast<std::size_t>(left) : chunk.size();
      source.ReadExact(chunk.data(), want);
      temp.WriteAll(chunk.data(), want);
      left -= static_cast<off_t>(want);
    }
    std::vector<std::uint8_t> block = BuildBlock(buffer, n);
    temp.WriteAll(block.data(), block.size());
  });
  source.Close();
}

}  // namespace

bool ConfigBlockPresent(std::string_view exe_path, std::int16_t n) {
  File file = File::OpenRead(exe_path);
  off_t size = file.Size();
  if (size < BlockSize(n)) {
    // Too short to hold a block: a position before the start of the file
    // would be an error of its own; there is simply no block.
    file.Close();
    return false;
  }
  file.Seek(size - BlockSize(n));
  std::uint8_t marker[sizeof kMarker];
  file.ReadExact(marker, sizeof marker);
  file.Close();
  return std::memcmp(marker, kMarker, sizeof kMarker) == 0;
}

bool ReadConfigBlock(std::string_view exe_path, std::uint8_t* buffer, std::int16_t n) {
  if (!ConfigBlockPresent(exe_path, n)) return false;
  File file = File::OpenRead(exe_path);
  file.Seek(file.Size() - (static_cast<off_t>(n) + 1));
  file.ReadExact(buffer, static_cast<std::size_t>(n));
  file.Close();
  return true;
}

bool AppendConfigBlock(std::string_view exe_path, const std::uint8_t* buffer, std::int16_t n) {
  if (ConfigBlockPresent(exe_path, n)) return false;
  File file = File::OpenRead(exe_path);
  off_t size = file.Size();
  file.Close();
  ReplaceExecutable(exe_path, size, buffer, n);
  return true;
}

bool RewriteConfigBlock(std::string_view exe_path, const std::uint8_t* buffer, std::int16_t n) {
  if (!ConfigBlockPresent(exe_path, n)) return false;
  File file = File::OpenRead(exe_path);
  off_t size = file.Size();
  file.Close();
  ReplaceExecutable(exe_path, size - BlockSize(n), buffer, n);
  return true;
}

}  // namespace norvel
