// What a name is: which file it reaches, how many names that file has,
// whether it may be written or read.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "platform/files/file.h"

namespace norvel {

// The name itself, a link not followed; nullopt when nothing has the name.
std::optional<FileId> NameId(std::string_view path);
// The file the name leads to, links followed; nullopt when there is none.
std::optional<FileId> PathId(std::string_view path);
// The name itself as it is now, a link not followed; nullopt when nothing
// has the name.
std::optional<FileSnapshot> NameSnapshot(std::string_view path);
// The file the name leads to as it is now, links followed.
std::optional<FileSnapshot> PathSnapshot(std::string_view path);

// What a look at a name found, against the file as this run had it.
enum class Found : unsigned char {
  kSame,            // the file this run had, as it had it
  kGone,            // nothing has the name
  kOther,           // another file has the name, or no plain file does
  kChanged,         // the same file, written, cut, touched or given new attributes
  kNotRegular,      // what the run had under the name was no regular file
  kWriteProtected,  // the user may not write it
  kOpenForWriting,  // another program has it open for writing, or opened it so
};

// When a look comes. Before the step every field is asked; after it the
// change time is not, as the step's own rename sets it: the look before
// it, and the lease held from there, answer for that field.
enum class Moment : unsigned char { kBeforeTheStep, kAfterTheStep };

// The one comparison of a file as this run had it (`then`, which must
// hold `bytes` when given, else its own size) with what a look found
// (`now`, nullopt when nothing has the name). A write changes the size or
// the modification time, and always the change time, also where the
// modification time is put back (touch -r, rsync -t, a restore tool).
Found Compare(const FileSnapshot& then, std::optional<off_t> bytes,
              const std::optional<FileSnapshot>& now, Moment moment);
// The file open on descriptor fd (the console's 1 and 2); nullopt when
// the descriptor is closed.
std::optional<FileId> DescriptorId(int fd);
// How many names (hard links) the named file has; 0 when it cannot be told.
unsigned long NameCount(std::string_view path);
// True when the user may write the named file. Asked before the look at
// the name: a file removed in between is then told gone, not protected.
bool MayWrite(std::string_view path);
// True when the named file can be opened for reading and is no folder.
// Only a regular file is opened for the test: opening a FIFO would let a
// writer that waits for its reader through, and its data would be lost.
// Never stops the run: every failure, an injected one too, is false.
bool FileExists(std::string_view name);
// Removes `name` when it still names the file `id`; best effort, for a file
// this run made for nothing and takes away again.
void RemoveIfStill(std::string_view name, const FileId& id);

}  // namespace norvel
