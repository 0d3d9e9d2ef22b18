// Files as the program uses them: every operation is checked, and a
// failure stops the run through IoErrorStop. Reads and writes are buffered
// in large blocks, never a system call per line.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "strings/short_string.h"

namespace norvel {

// What the system knows a file by: two names, or a name and an open file,
// reach one file exactly when device and inode agree, however the names
// are spelt (links, "..", bind mounts).
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;  // a plain file, not a device, FIFO, folder or link
};

inline bool SameFile(const FileId& a, const FileId& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The bits and the owner a replacement file takes over from the old one.
struct FilePermissions {
  mode_t mode = 0;
  uid_t user = 0;
  gid_t group = 0;
};

// An open file descriptor that closes itself; every method is checked.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File OpenRead(std::string_view path);
  // Created empty, replacing a file of that name.
  static File Create(std::string_view path);
  // Opened for writing as it is, made when missing: nothing is lost before
  // the caller has seen which file it is (Id) and emptied it (Empty).
  // `created` says whether this call made the name.
  static File OpenForWriting(std::string_view path, bool* created);
  // Takes over a descriptor opened elsewhere (tests, fuzzing).
  static File Adopt(int fd, std::string name) { return File(fd, std::move(name)); }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Up to n bytes; 0 only at the end of the file.
  std::size_t ReadSome(void* buffer, std::size_t n);
  // Exactly n bytes, or the run stops with a read error.
  void ReadExact(void* buffer, std::size_t n);
  void WriteAll(const void* buffer, std::size_t n);
  void Seek(off_t position);
  off_t Size();
  FileId Id();
  FilePermissions Permissions();
  // The owner first: a change of owner may clear the set-id bits.
  void SetPermissions(const FilePermissions& permissions);
  // Cut to no bytes; a device or FIFO has none to cut.
  void Empty();
  // Asks the file system to set room aside for the bytes [offset, offset +
  // length) without changing the file's size. False where it cannot or
  // should not: no plain file, a file system without it, or less free room
  // than many times the request, so that room set aside can never be what
  // fills a disk. Never stops the run: the writes that follow meet any
  // real fault themselves.
  bool Reserve(off_t offset, off_t length);
  // Gives back the room set aside beyond the file's end.
  void ReleaseReserve();
  void Sync();
  void Close();

 private:
  friend void ReplaceFile(std::string_view, const FilePermissions&,
                          const std::function<void(File&)>&);
  // A new file beside `near_path` (same folder), for replacing it in one
  // step; its name is kept for RemovePendingTempFile until it is renamed.
  static File CreateTempBeside(std::string_view near_path);

  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  struct stat StatOrStop();  // the open file's fstat; a failure stops the run
  int fd_ = -1;
  std::string path_;
};

// Where converted lines go: a text file, or a string in tests. Bytes
// gather in a large buffer, so a write is a copy, not a call per piece.
// While lines come, Drain is handed whole pages only (256 KiB at a time),
// so every write but the last starts and ends on a page boundary of the
// file: the kernel then fills its pages in one go instead of coming back
// to a half-filled one. Flush hands over the rest.
class LineSink {
 public:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kClaimMax = 4096;  // above the longest line

  LineSink() : buffer_(std::make_unique<char[]>(kCapacity)) {}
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

// A text file written through the sink's buffer; lines end with CR LF.
// Room on disk is set aside a few MiB ahead of the writes: the file
// system then maps each page written to blocks it already holds, instead
// of booking a delayed allocation for every page, which costs more than
// copying the bytes. Close gives back what was not used.
class TextWriter : public LineSink {
 public:
  static constexpr off_t kReserveAhead = 4 << 20;

  static TextWriter Create(std::string_view path);
  explicit TextWriter(File file) : file_(std::move(file)) {}
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&&) = delete;
  // A writer left without Close (a break, a failure) still gives back the
  // room it set aside.
  ~TextWriter() override;

  void Close();

 protected:
  void Drain(std::string_view bytes) override;

 private:
  File file_;
  off_t written_ = 0;
  off_t reserved_ = 0;       // room set aside up to here; 0 while none was
  bool may_reserve_ = true;  // false once the file system declined
  bool asked_ = false;       // room was asked for: a refusal may have kept some
};

// Gives back the room that open writers set aside beyond their files' ends.
// Async-signal-safe: for the handlers of terminating signals.
void TrimReservedRoom();

// Puts a new file in the place of `target` in one step: `fill` writes it
// beside the target, then it is given `permissions`, flushed to disk and
// renamed over the target. On any failure the new file is removed, the
// target stays as it was, and the failure goes on to the caller, told as
// a failure to replace the target: the user never saw the hidden name.
void ReplaceFile(std::string_view target, const FilePermissions& permissions,
                 const std::function<void(File&)>& fill);

// Stops the run (error 5, "cannot replace") unless ReplaceFile could put a
// new file in the place of `path` and give it the old owner: the user may
// write the file, its folder lets it be replaced, and the owner could be
// given back. Asked before any work that the replacement would keep.
void CheckReplaceable(std::string_view path);

// Unlinks the temporary file being written, if any. Async-signal-safe: for
// the handlers of terminating signals, so that no half-written file stays.
void RemovePendingTempFile();

// The name itself, a link not followed; nullopt when nothing has the name.
std::optional<FileId> NameId(std::string_view path);
// The file the name leads to, links followed; nullopt when there is none.
std::optional<FileId> PathId(std::string_view path);
// How many names (hard links) the named file has; 0 when it cannot be told.
unsigned long NameCount(std::string_view path);
// True when the user may write the named file.
bool MayWrite(std::string_view path);
// True when the named file can be opened for reading and is no folder.
// Never stops the run: every failure, an injected one too, is false.
bool FileExists(std::string_view name);
// Puts a copy of `source` in the place of `target` in one step, with the
// source's mode and owner; on failure `target` is as it was.
void CopyFile(std::string_view source, std::string_view target);
// Removes `name` when it still names the file `id`; best effort, for a file
// this run made for nothing and takes away again.
void RemoveIfStill(std::string_view name, const FileId& id);

void EraseFile(std::string_view path);
// Replaces `to` in one step when it exists.
void RenameFile(std::string_view from, std::string_view to);

}  // namespace norvel
