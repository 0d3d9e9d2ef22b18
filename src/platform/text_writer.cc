#include "platform/text_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace norvel {

TextWriter TextWriter::Create(std::string_view path) { return TextWriter(File::Create(path)); }

namespace {

// The descriptors of writers that asked for room, for TrimReservedRoom.
volatile std::sig_atomic_t g_reserving[2] = {-1, -1};

void NoteReserving(int fd) {
  for (auto& slot : g_reserving) {
    if (slot == fd) return;
  }
  for (auto& slot : g_reserving) {
    if (slot == -1) {
      slot = fd;
      return;
    }
  }
}

void ForgetReserving(int fd) {
  for (auto& slot : g_reserving) {
    if (slot == fd) slot = -1;
  }
}

// A cut to the size the file has frees the blocks past its end.
void TrimQuietly(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    int ignored = ::ftruncate(fd, st.st_size);
    (void)ignored;
  }
}

}  // namespace

void TrimReservedRoom() {
  for (auto& slot : g_reserving) {
    if (slot >= 0) TrimQuietly(slot);
  }
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : LineSink(std::move(other)),
      file_(std::move(other.file_)),
      written_(other.written_),
      reserved_(other.reserved_),
      may_reserve_(other.may_reserve_),
      asked_(other.asked_) {
  other.asked_ = false;
}

TextWriter::~TextWriter() {
  if (!asked_ || !file_.is_open()) return;
  ForgetReserving(file_.fd());
  TrimQuietly(file_.fd());
}

void TextWriter::Drain(std::string_view bytes) {
  const auto n = static_cast<off_t>(bytes.size());
  if (may_reserve_ && written_ + n > reserved_) {
    // Asked at least once: a refused request may still have kept blocks.
    if (!asked_) NoteReserving(file_.fd());
    asked_ = true;
    may_reserve_ = file_.Reserve(reserved_, written_ + n - reserved_ + kReserveAhead);
    if (may_reserve_) reserved_ = written_ + n + kReserveAhead;
  }
  file_.WriteAll(bytes.data(), bytes.size());
  written_ += n;
}

void TextWriter::Close() {
  Flush();
  if (asked_ && file_.is_open()) {
    ForgetReserving(file_.fd());
    asked_ = false;
    file_.ReleaseReserve();
  }
  file_.Close();
}

}  // namespace norvel
