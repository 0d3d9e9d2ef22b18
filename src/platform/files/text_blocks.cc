#include "platform/files/text_blocks.h"

#include <poll.h>

#include <cstring>
#include <utility>

#include "strings/byte_scan.h"
#include "strings/short_string.h"

namespace norvel {

TextBlocks::TextBlocks(File file, std::size_t block_size)
    : file_(std::move(file)),
      block_size_(block_size < 1 ? 1 : block_size),
      buffer_(
          std::make_unique_for_overwrite<char[]>(kFrontRoom + kLineMax + block_size_ + kBackRoom)),
      may_wait_(!file_.Id().regular) {
  // Only the rooms are cleared: the reads fill the rest, and a zeroed block
  // would cost a write to every page before the first read. What the
  // fixed-width loads see beyond the text is masked away.
  std::memset(buffer_.get(), 0, kFrontRoom);
  std::memset(data() + kLineMax + block_size_, 0, kBackRoom);
}

std::size_t TextBlocks::ReadMore() {
  if (before_wait_ && may_wait_) before_wait_();
  char* fresh = data() + kept_;
  std::size_t got = file_.ReadSome(fresh, block_size_);
  if (got == 0) {
    at_end_ = true;
    return 0;
  }
  if (skip_lf_) {
    skip_lf_ = false;
    if (fresh[0] == '\n') std::memmove(fresh, fresh + 1, --got);
  }
  if (const void* z = std::memchr(fresh, 26, got); z != nullptr) {
    got = static_cast<std::size_t>(static_cast<const char*>(z) - fresh);
    at_end_ = true;  // the text ends at ^Z, whatever follows
  }
  if (dropping_) {
    // The rest of an overlong line goes, up to its line end.
    const char* end = FindFirstOf(fresh, fresh + got, '\r', '\n', '\n');
    if (end == fresh + got) return 0;
    dropping_ = false;
    got = static_cast<std::size_t>(fresh + got - end);
    std::memmove(fresh, end, got);
  }
  return got;
}

bool TextBlocks::InputWithin(int ms) {
  struct pollfd p = {file_.fd(), POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;  // also at the end or on an error: the read tells
}

bool TextBlocks::Next(std::string_view* lines) {
  if (done_) return false;
  // The unended line behind the last batch moves to the front; only its
  // first 255 characters count.
  if (tail_from_ < tail_to_) {
    kept_ = tail_to_ - tail_from_;
    std::memmove(data(), data() + tail_from_, kept_);
    if (kept_ > kLineMax) {
      kept_ = kLineMax;
      dropping_ = true;
    }
  }
  tail_from_ = tail_to_ = 0;
  for (;;) {
    std::size_t n = kept_;
    if (!at_end_) n += ReadMore();
    if (at_end_) {
      *lines = std::string_view(data(), n);
      kept_ = 0;
      done_ = true;
      return true;
    }
    // The batch ends after the last line end read so far.
    const char* last = data() + n;
    while (last > data() && last[-1] != '\r' && last[-1] != '\n') --last;
    if (last == data()) {
      kept_ = n;
      if (kept_ > kLineMax) {
        kept_ = kLineMax;
        dropping_ = true;
      }
      continue;
    }
    std::size_t length = static_cast<std::size_t>(last - data());
    skip_lf_ = last[-1] == '\r' && length == n;
    tail_from_ = length;
    tail_to_ = n;
    kept_ = 0;
    *lines = std::string_view(data(), length);
    return true;
  }
}

}  // namespace norvel
