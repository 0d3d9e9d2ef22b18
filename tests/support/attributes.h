// A file's extended attributes for the tests, set and read through the
// system calls themselves (no tools needed): an ACL in the system's own
// stored form, and the list of every name with its value.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace norvel::testing {

// One ACL entry: the kind (user, group, mask...), its bits and, for named
// users and groups, the id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t bits;
  std::uint32_t id = 0xFFFFFFFF;
};
inline constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04,
                               kAclMask = 0x10, kAclOther = 0x20;

// Entries in the order the system keeps them: by tag, then by id.
inline bool SetAcl(const std::string& path, const std::vector<AclEntry>& entries) {
  std::string value("\x02\0\0\0", 4);  // version 2, little-endian as stored
  for (const AclEntry& e : entries) {
    const std::uint8_t bytes[8] = {
        static_cast<std::uint8_t>(e.tag),      static_cast<std::uint8_t>(e.tag >> 8),
        static_cast<std::uint8_t>(e.bits),     static_cast<std::uint8_t>(e.bits >> 8),
        static_cast<std::uint8_t>(e.id),       static_cast<std::uint8_t>(e.id >> 8),
        static_cast<std::uint8_t>(e.id >> 16), static_cast<std::uint8_t>(e.id >> 24)};
    value.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return ::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

inline bool SetAttribute(const std::string& path, const std::string& name,
                         const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Every extended attribute of the file, by name.
inline std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> all;
  std::string names(65536, '\0');
  ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
    std::string name(names.c_str() + at);
    std::string value(65536, '\0');
    ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    all[name] = got >= 0 ? value.substr(0, static_cast<std::size_t>(got)) : "?";
    at += name.size() + 1;
  }
  return all;
}

// Mode, owner and group, and every extended attribute: what a replaced
// file must keep.
struct Identity {
  mode_t mode;
  uid_t user;
  gid_t group;
  std::map<std::string, std::string> attributes;
  bool operator==(const Identity&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Identity& id) {
  out << "mode " << std::oct << id.mode << std::dec << ", owner " << id.user << ":" << id.group
      << ", attributes";
  for (const auto& [name, value] : id.attributes) out << " " << name << " (" << value.size() << ")";
  return out;
}

inline Identity IdentityOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return Identity{st.st_mode & 07777, st.st_uid, st.st_gid, Attributes(path)};
}

}  // namespace norvel::testing
