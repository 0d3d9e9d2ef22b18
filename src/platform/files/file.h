// The open file as the program uses it: a descriptor that closes itself,
// every operation checked; a failure stops the run through IoErrorStop.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/io_error.h"

namespace norvel {

// What the system knows a file by: two names, or a name and an open file,
// reach one file exactly when device and inode agree, however the names
// are spelt (links, "..", bind mounts).
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;  // a plain file, not a device, FIFO, folder or link
  bool fifo = false;
};

inline bool SameFile(const FileId& a, const FileId& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A file as it was at one moment: which file, its size and its times. A
// write changes the modification time, any change (a write, a new name, a
// chmod) the change time.
struct FileSnapshot {
  FileId id;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opening, creating and emptying (file_open.cc).
  static File OpenRead(std::string_view path);
  // For reading, never waiting at the open: should a FIFO have taken the
  // name, its writer is not waited for, and the caller tells the open
  // file apart (Snapshot) before it reads.
  static File OpenReadNoWait(std::string_view path);
  // Created empty, replacing a file of that name.
  static File Create(std::string_view path);
  // Opened for writing as it is, made when missing: nothing is lost before
  // the caller has seen which file it is (Id) and emptied it (Truncate).
  // `created` says whether this call made the name. Writes append.
  static File OpenForWriting(std::string_view path, bool* created);
  // A folder, for its flags, its mount and its flush. A failure stops the
  // run as a failure of `op` on `told` (the folder itself when empty).
  static File OpenFolder(std::string_view folder, IoOp op, std::string_view told = {});
  // A new file with no name in `folder`, for writing. Closed (is_open()
  // false, errno telling why) where it cannot be made; `name` is how it is
  // told meanwhile.
  static File CreateUnnamed(std::string_view folder, std::string name);
  // Takes over a descriptor opened elsewhere (a temporary file, tests).
  static File FromDescriptor(int fd, std::string name) { return File(fd, std::move(name)); }
  // Cut to no bytes; a device or FIFO has none to cut.
  void Truncate();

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
  FileSnapshot Snapshot();
  // All the system knows of the open file (fstat).
  struct stat Stat();
  // An exclusive lock, as every run takes on the files it reads and
  // writes; held until this descriptor and its duplicates are all closed.
  // False only when another holds one on the same file; where the file
  // system has no locks, true.
  bool TryLock();
  // A second descriptor of the same open file, which shares its lock.
  File Duplicate();
  // Copies the rest of `source`, from where it stands to its end, behind
  // what this file holds: inside the kernel where it can, else through a
  // buffer of kCopyBuffer bytes. With `count`, exactly that many bytes, or
  // the run stops with a read error.
  static constexpr off_t kToTheEnd = -1;
  void CopyRestOf(File& source, off_t count = kToTheEnd);
  static constexpr std::size_t kCopyBuffer = 256 * 1024;
  // Takes room on disk for `bytes` now (fallocate), so that a full disk
  // is told before the work that would need it; the room goes with the
  // file. Where the file system cannot reserve, nothing is checked.
  void Reserve(off_t bytes);
  // Starts writing the file's data to disk without waiting for it: a
  // Sync that follows then has less to wait for. Best effort.
  void StartWriteBack();
  void Sync();
  void Close();

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

}  // namespace norvel
