// What a name is: which file it reaches, how many names that file has,
// whether it may be written or read.
#pragma once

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
// True when both show one file with the same size and times: nothing
// wrote to it, truncated it or gave it another name in between.
bool Unchanged(const FileSnapshot& then, const FileSnapshot& now);
// The file open on descriptor fd (the console's 1 and 2); nullopt when
// the descriptor is closed.
std::optional<FileId> DescriptorId(int fd);
// How many names (hard links) the named file has; 0 when it cannot be told.
unsigned long NameCount(std::string_view path);
// True when the user may write the named file.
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
