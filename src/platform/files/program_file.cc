#include "platform/files/program_file.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/files/file_identity.h"
#include "platform/base/runtime.h"
#include "platform/files/system_path.h"

namespace norvel {

std::optional<Mapping> MappingAt(std::string_view maps, std::uintptr_t address) {
  std::istringstream lines{std::string(maps)};
  for (std::string line; std::getline(lines, line);) {
    unsigned long start = 0, end = 0, offset = 0;
    char perms[5] = {};
    Mapping m;
    int path_at = -1;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %x:%x %lu %n", &start, &end, perms, &offset,
                    &m.major, &m.minor, &m.inode, &path_at) < 7 ||
        address < start || address >= end) {
      continue;
    }
    if (path_at < 0 || m.inode == 0) return std::nullopt;  // anonymous memory
    m.path = line.substr(static_cast<std::size_t>(path_at));
    return m;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st;
}

// The mapped file under its name. Where a file system shows the mapping
// with the numbers of a layer below (overlayfs), the executed file under
// the same name is the same check.
std::optional<FileId> Matched(const Mapping& code) {
  std::optional<struct stat> named = StatOf(code.path);
  if (!named) return std::nullopt;
  if (named->st_dev == makedev(code.major, code.minor) && named->st_ino == code.inode) {
    return IdOf(*named);
  }
  char link[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", link, sizeof link);
  std::optional<struct stat> executed = StatOf("/proc/self/exe");
  if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == code.path && executed &&
      SameFile(IdOf(*executed), IdOf(*named))) {
    return IdOf(*named);
  }
  return std::nullopt;
}

}  // namespace

ProgramFile FindProgramFile(const char* argument0) {
  std::optional<std::string> maps = ReadAll("/proc/self/maps");
  if (!maps) {
    // No /proc: the file as the shell found it is all there is to go by.
    std::string path = RunningExecutablePath(argument0);
    return {path, PathId(path)};
  }
  const auto here = reinterpret_cast<std::uintptr_t>(&FindProgramFile);
  if (std::optional<Mapping> code = MappingAt(*maps, here)) {
    if (std::optional<FileId> id = Matched(*code)) return {code->path, id};
  }
  return {RunningExecutablePath(argument0), std::nullopt};
}

}  // namespace norvel
