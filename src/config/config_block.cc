#include "config/config_block.h"

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/checked_steps.h"
#include "platform/files/file.h"
#include "platform/files/file_replace.h"

namespace norvel {
namespace {

constexpr std::uint8_t kMarker[11] = {10, 'P', 'C', 'k', 'S', ' ', 'S', 'M', 'O', 'D', 'F'};
constexpr std::uint8_t kEndByte = 0x1A;

// The marker, n data bytes and the end byte.
off_t BlockSize(std::int16_t n) { return static_cast<off_t>(sizeof kMarker + sizeof kEndByte) + n; }

// The block as it is written: marker, data, end byte.
std::vector<std::uint8_t> BuildBlock(const std::uint8_t* buffer, std::int16_t n) {
  std::vector<std::uint8_t> block(kMarker, kMarker + sizeof kMarker);
  block.insert(block.end(), buffer, buffer + n);
  block.push_back(kEndByte);
  return block;
}

// The running program cannot be opened for writing (the system refuses a
// busy executable), and a reader must never see half a block. So the new
// file is built beside the executable and put in its place in one step:
// the running process keeps its image, the next start sees the new block.
// `keep` bytes of the old file are copied, then the block is added. The
// step is the check that the name still holds the file copied from (and
// that this is `own`, when given); false, and nothing replaced, if not.
bool ReplaceExecutable(std::string_view exe_path, off_t keep, const std::uint8_t* buffer,
                       std::int16_t n, const FileId* own) {
  File source = File::OpenRead(exe_path);
  const ExpectedFile old{std::string(exe_path), source.Snapshot()};
  if (own != nullptr && !SameFile(old.then.id, *own)) return false;
  // The new file keeps the old one's owner, mode, ACL and attributes: root
  // reconfiguring another user's copy must not make it root's.
  const bool replaced = ReplaceFile(
      exe_path,
      [&](File& temp) {
        temp.CopyRestOf(source, keep);
        std::vector<std::uint8_t> block = BuildBlock(buffer, n);
        temp.WriteAll(block.data(), block.size());
      },
      {}, &old);
  source.Close();
  return replaced;
}

// The end of the file as one read: its size, and whether a block of n
// data bytes ends it (then `data` holds them).
struct Tail {
  off_t size = 0;
  bool present = false;
  std::vector<std::uint8_t> data;
};

Tail ReadTail(std::string_view exe_path, std::int16_t n) {
  File file = File::OpenRead(exe_path);
  Tail tail;
  tail.size = file.Size();
  // Too short to hold a block: a position before the start of the file
  // would be an error of its own; there is simply no block.
  if (tail.size >= BlockSize(n)) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(BlockSize(n)));
    file.Seek(tail.size - BlockSize(n));
    file.ReadExact(block.data(), block.size());
    tail.present = std::memcmp(block.data(), kMarker, sizeof kMarker) == 0;
    tail.data.assign(block.begin() + sizeof kMarker, block.end() - 1);
  }
  file.Close();
  return tail;
}

}  // namespace

bool ReadConfigBlock(std::string_view exe_path, std::uint8_t* buffer, std::int16_t n) {
  Tail tail = ReadTail(exe_path, n);
  if (tail.present) std::memcpy(buffer, tail.data.data(), tail.data.size());
  return tail.present;
}

bool AppendConfigBlock(std::string_view exe_path, const std::uint8_t* buffer, std::int16_t n,
                       const FileId* own) {
  Tail tail = ReadTail(exe_path, n);
  if (tail.present) return false;
  return ReplaceExecutable(exe_path, tail.size, buffer, n, own);
}

bool RewriteConfigBlock(std::string_view exe_path, const std::uint8_t* buffer, std::int16_t n,
                        const FileId* own) {
  Tail tail = ReadTail(exe_path, n);
  if (!tail.present) return false;
  return ReplaceExecutable(exe_path, tail.size - BlockSize(n), buffer, n, own);
}

}  // namespace norvel
