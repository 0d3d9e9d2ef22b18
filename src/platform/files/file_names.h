// Operations on names alone: erase, checked, the program's hidden names,
// and the folder that holds a name.
#pragma once

#include <string>
#include <string_view>

namespace norvel {

void EraseFile(std::string_view path);

// The start of every name the program gives a file of its own beside
// one of the user's (a new file before it takes its place, an old one
// before it goes): hidden, and never one of the user's.
inline constexpr std::string_view kHiddenPrefix = ".norvel-";
// True when the last part of `path` is such a name.
bool IsHiddenName(std::string_view path);

// The folder that holds `path`: "." for a bare name, "/" for "/x".
std::string FolderOf(std::string_view path);
// The same folder as the start of names in it: "" for a bare name, "/"
// for "/x", "dir/" for "dir/x".
std::string FolderPrefixOf(std::string_view path);
// Flushes the folder that holds `path`, so that a new name in it lasts.
void SyncFolderOf(std::string_view path);
// The name of the file `path` leads to: where `path` is a symbolic link,
// the path it resolves to (whose folder holds the file's name); else, and
// where it cannot be resolved, `path` itself.
std::string NameReached(std::string_view path);

}  // namespace norvel
