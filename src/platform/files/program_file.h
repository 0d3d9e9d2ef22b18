// The program's own file: the one whose image is running, where the
// settings live, and which no run may read or write as one of its files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace norvel {

struct ProgramFile {
  std::string path;
  // Which file that is; nullopt when the running image's file could not be
  // found under its name: then nothing may be written into it.
  std::optional<FileId> id;
};

// Found from the mapping of the program's own code: started through the
// loader (ld.so ./norvel), /proc/self/exe names the loader. Without /proc,
// from argument 0.
ProgramFile FindProgramFile(const char* argument0);

// One line of /proc/self/maps: the file mapped there.
struct Mapping {
  std::string path;
  unsigned int major = 0, minor = 0;  // the device, as the kernel shows it
  unsigned long inode = 0;
};

// The line of a maps text whose address range holds `address`; nullopt
// when none does or it maps no file.
std::optional<Mapping> MappingAt(std::string_view maps, std::uintptr_t address);

}  // namespace norvel
