#include "platform/files/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"

namespace norvel {
namespace {

// A file system without extended attributes simply has none.
bool NoAttributesHere(int e) { return e == ENOTSUP || e == EOPNOTSUPP; }

// No such value: none set, or no attributes on this file system at all.
bool NoValue(int e) { return e == ENODATA || NoAttributesHere(e); }

// What an attribute call gives (the list of names, or one value): its
// size asked first, then the bytes read, again when they grew in between.
// Nullopt where `absent` says the file has none.
template <class Call>
std::optional<std::string> ReadSized(File& file, Call&& call, bool (*absent)(int)) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0 && absent(errno)) return std::nullopt;
    if (size < 0) IoErrorStop(IoOp::kAttributes, file.path(), errno);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : call(bytes.data(), bytes.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0 && absent(errno)) return std::nullopt;
    if (got < 0) IoErrorStop(IoOp::kAttributes, file.path(), errno);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }
}

std::vector<std::string> Names(File& file) {
  const std::optional<std::string> list = ReadSized(
      file, [&](char* to, std::size_t n) { return ::flistxattr(file.fd(), to, n); },
      NoAttributesHere);
  std::vector<std::string> names;
  if (!list) return names;
  for (std::size_t at = 0; at < list->size();) {
    std::size_t end = list->find('\0', at);
    if (end == std::string::npos) end = list->size();
    if (end > at) names.push_back(list->substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The value of `name`; false when the file does not have it.
bool Value(File& file, const std::string& name, std::string& value) {
  std::optional<std::string> got = ReadSized(
      file, [&](char* to, std::size_t n) { return ::fgetxattr(file.fd(), name.c_str(), to, n); },
      NoValue);
  if (!got) return false;
  value = std::move(*got);
  return true;
}

void GiveExtended(File& file, const FileAttributes& attributes) {
  for (const std::string& name : Names(file)) {
    bool wanted = false;
    for (const auto& kept : attributes.extended) wanted = wanted || kept.first == name;
    // Taken over from the folder (a default ACL, a label) but not the old file's.
    if (wanted) continue;
    if (Attempt(IoOp::kAttributes, file.path(),
                [&] { return ::fremovexattr(file.fd(), name.c_str()); }) != 0 &&
        errno != ENODATA) {
      IoErrorStop(IoOp::kAttributes, file.path(), errno);
    }
  }
  std::string now;
  for (const auto& attribute : attributes.extended) {
    const std::string& name = attribute.first;
    const std::string& value = attribute.second;
    // One the file has already (a security label given at creation) is not
    // set again: setting it may need a privilege that keeping it does not.
    if (Value(file, name, now) && now == value) continue;
    Checked(IoOp::kAttributes, file.path(),
            [&] { return ::fsetxattr(file.fd(), name.c_str(), value.data(), value.size(), 0); });
  }
}

}  // namespace

FileAttributes AttributesOf(File& file) {
  const struct stat st = file.Stat();
  FileAttributes attributes{st.st_mode & 07777, st.st_uid, st.st_gid, {}};
  std::string value;
  for (std::string& name : Names(file)) {
    if (Value(file, name, value)) attributes.extended.emplace_back(std::move(name), value);
  }
  return attributes;
}

void GiveAttributes(File& file, const FileAttributes& attributes) {
  const struct stat st = file.Stat();
  // Asked only when it changes something: giving a file the owner it has
  // needs no privilege, and must not fail for want of one.
  if (st.st_uid != attributes.user || st.st_gid != attributes.group) {
    Checked(IoOp::kChown, file.path(),
            [&] { return ::fchown(file.fd(), attributes.user, attributes.group); });
  }
  GiveExtended(file, attributes);
  Checked(IoOp::kChmod, file.path(), [&] { return ::fchmod(file.fd(), attributes.mode); });
  // The system drops a set-group-id bit it does not allow without a word.
  const struct stat now = file.Stat();
  if ((now.st_mode & 07777) != attributes.mode || now.st_uid != attributes.user ||
      now.st_gid != attributes.group) {
    IoErrorStop(IoOp::kChmod, file.path(), EPERM);
  }
}

}  // namespace norvel
