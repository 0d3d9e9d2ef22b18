// Where converted lines go: a text file, or a string in tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace norvel {

// Bytes gather in a large buffer, so a write is a copy, not a call per
// piece. While lines come, Drain is handed whole pages only (256 KiB at a
// time), so every write but the last starts and ends on a page boundary of
// the file: the kernel then fills its pages in one go instead of coming
// back to a half-filled one. Flush hands over the rest.
class LineSink {
 public:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kClaimMax = 4096;  // above the longest line

  // Not cleared: every byte is written before it is read.
  LineSink() : buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}
  virtual ~LineSink() = default;
  LineSink(LineSink&&) = default;

  void Write(std::string_view text) {
    while (!text.empty()) {
      char* to = Claim(0);
      std::size_t n = std::min(text.size(), kCapacity - used_);
      std::memcpy(to, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
    }
  }
  void EndLine() { Write(std::string_view("\r\n", 2)); }  // carriage return, line feed

  // Room for up to `n` bytes (at most kClaimMax) to be written in place,
  // then kept with Commit: a whole line in one piece, without a call per
  // part.
  char* Claim([[maybe_unused]] std::size_t n) {
    if (used_ >= kChunk) DrainPages();  // below a chunk there is room for any claim
    return buffer_.get() + used_;
  }
  void Commit(std::size_t n) { used_ += n; }
  void Flush() {
    if (used_ == 0) return;
    Drain(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

 protected:
  virtual void Drain(std::string_view bytes) = 0;

 private:
  static constexpr std::size_t kCapacity = kChunk + kClaimMax;

  // Hands over the whole pages gathered and keeps the part page behind
  // them at the front.
  void DrainPages() {
    std::size_t whole = used_ / kPage * kPage;
    Drain(std::string_view(buffer_.get(), whole));
    used_ -= whole;
    std::memmove(buffer_.get(), buffer_.get() + whole, used_);
  }

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace norvel
