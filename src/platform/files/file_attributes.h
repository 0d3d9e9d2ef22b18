// What a file is besides its bytes, and what a file put in its place must
// keep: mode (set-id bits included), owner, group, and every extended
// attribute the system lists for it (user.*, the ACLs in
// system.posix_acl_*, security.capability, ...).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/files/file.h"

namespace norvel {

struct FileAttributes {
  mode_t mode = 0;  // the 12 permission bits
  uid_t user = 0;
  gid_t group = 0;
  std::vector<std::pair<std::string, std::string>> extended;  // name, value
};

// The open file's attributes; a failure stops the run.
FileAttributes AttributesOf(File& file);

// Makes `file` carry exactly `attributes`: the owner first (a change of
// owner clears set-id bits and capabilities), then the extended attributes
// (names the file has and `attributes` lacks are removed), then the mode,
// and then checks that the system kept every bit. Anything that cannot be
// given stops the run with access denied (error 5): a replacement that
// would quietly lose an attribute is no replacement.
void GiveAttributes(File& file, const FileAttributes& attributes);

}  // namespace norvel
