#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace norvel {
namespace {

constexpr int kMagic16 = 0432;   // numbers of two bytes
constexpr int kMagic32 = 01036;  // numbers of four bytes
// Far beyond any real entry: a larger file is no entry.
constexpr std::size_t kLargestEntry = 1 << 16;

// Reads the entry's parts in order; any read past the end spoils it.
class EntryReader {
 public:
  explicit EntryReader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  // A little-endian 16-bit number; -1 and -2 mean absent and cancelled.
  int Short() {
    if (!Have(2)) return 0;
    auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes_[at_]) |
                                       static_cast<unsigned char>(bytes_[at_ + 1]) << 8);
    at_ += 2;
    return v;
  }
  void Skip(long count) {
    if (count < 0 || !Have(static_cast<std::size_t>(count))) return;
    at_ += static_cast<std::size_t>(count);
  }
  // To an even place, as each part starts; the end of the entry is one.
  void AlignEven() {
    if (at_ % 2 != 0 && at_ < bytes_.size()) Skip(1);
  }
  // The rest of the entry from here, for a string table.
  std::string_view Rest(long size) {
    if (size < 0 || !Have(static_cast<std::size_t>(size))) return {};
    return bytes_.substr(at_, static_cast<std::size_t>(size));
  }

 private:
  bool Have(std::size_t count) {
    if (bytes_.size() - at_ < count) ok_ = false;
    return ok_;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The NUL-ended text at `offset` of a string table.
std::string_view TableText(std::string_view table, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return {};
  std::string_view rest = table.substr(static_cast<std::size_t>(offset));
  return rest.substr(0, rest.find('\0'));
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || bytes.size() > kLargestEntry) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.empty() || bytes.size() > kLargestEntry) return std::nullopt;
  return bytes;
}

// A family's name alone, or followed by a variant ("xterm-256color") or
// set after a screen's prefix ("screen.xterm-256color").
bool OfFamily(std::string_view term, std::string_view family) {
  if (term.substr(0, family.size()) != family) return false;
  return term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.';
}

}  // namespace

namespace {

// Past the entry's standard part, to where an extended part would begin;
// the size of its numbers, or 0 when the bytes are no entry.
long SkipStandardPart(EntryReader& in) {
  const int magic = in.Short();
  if (magic != kMagic16 && magic != kMagic32) return 0;
  const long number_size = magic == kMagic32 ? 4 : 2;
  const int names = in.Short(), bools = in.Short(), numbers = in.Short();
  const int strings = in.Short(), table = in.Short();
  in.Skip(names);
  in.Skip(bools);
  in.AlignEven();
  in.Skip(numbers * number_size);
  in.Skip(strings * 2L);
  in.Skip(table);
  in.AlignEven();
  return in.ok() ? number_size : 0;
}

}  // namespace

std::optional<bool> EntryHasExtendedString(std::string_view entry, std::string_view name) {
  EntryReader in(entry);
  const long number_size = SkipStandardPart(in);
  if (number_size == 0) return std::nullopt;
  if (in.at() >= entry.size()) return false;  // no extended part: nothing declared there
  const int ext_bools = in.Short(), ext_numbers = in.Short(), ext_strings = in.Short();
  in.Short();  // the count of the table's items: the three counts tell it
  const int ext_table = in.Short();
  if (!in.ok() || ext_bools < 0 || ext_numbers < 0 || ext_strings < 0) return std::nullopt;
  in.Skip(ext_bools);
  in.AlignEven();
  in.Skip(ext_numbers * number_size);
  std::vector<int> values(static_cast<std::size_t>(ext_strings));
  for (int& v : values) v = in.Short();
  std::vector<int> name_offsets(static_cast<std::size_t>(ext_bools + ext_numbers + ext_strings));
  for (int& v : name_offsets) v = in.Short();
  const std::string_view text = in.Rest(ext_table);
  if (!in.ok() || text.size() != static_cast<std::size_t>(ext_table)) return std::nullopt;
  // The names follow the values in the table, and count from their start.
  std::size_t names_at = 0;
  for (int v : values) {
    if (v < 0) continue;
    names_at = std::max(names_at, static_cast<std::size_t>(v) + TableText(text, v).size() + 1);
  }
  if (names_at > text.size()) return std::nullopt;
  const std::string_view name_table = text.substr(names_at);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int offset = name_offsets[static_cast<std::size_t>(ext_bools + ext_numbers) + i];
    if (TableText(name_table, offset) == name) return values[i] >= 0;
  }
  return false;
}

namespace {

// The standard capabilities' places in an entry, as term(5) numbers them.
constexpr int kAutoRightMargin = 1;  // am
constexpr int kEnterAmMode = 151;    // smam
constexpr int kExitAmMode = 152;     // rmam

}  // namespace

std::optional<StandardCapabilities> EntryStandardPart(std::string_view entry) {
  EntryReader in(entry);
  const int magic = in.Short();
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  const long number_size = magic == kMagic32 ? 4 : 2;
  const int names = in.Short(), bools = in.Short(), numbers = in.Short();
  const int strings = in.Short(), table_size = in.Short();
  if (!in.ok() || names < 0 || bools < 0 || numbers < 0 || strings < 0) return std::nullopt;
  in.Skip(names);
  StandardCapabilities caps;
  const std::string_view flags = in.Rest(bools);
  in.Skip(bools);
  in.AlignEven();
  in.Skip(numbers * number_size);
  std::vector<int> offsets(static_cast<std::size_t>(strings));
  for (int& v : offsets) v = in.Short();
  const std::string_view table = in.Rest(table_size);
  if (!in.ok() || flags.size() != static_cast<std::size_t>(bools) ||
      table.size() != static_cast<std::size_t>(table_size)) {
    return std::nullopt;
  }
  auto text = [&](int index) -> std::optional<std::string> {
    if (static_cast<std::size_t>(index) >= offsets.size() ||
        offsets[static_cast<std::size_t>(index)] < 0)
      return std::nullopt;
    return std::string(TableText(table, offsets[static_cast<std::size_t>(index)]));
  };
  caps.auto_right_margin = bools > kAutoRightMargin && flags[kAutoRightMargin] == 1;
  caps.enter_am_mode = text(kEnterAmMode);
  caps.exit_am_mode = text(kExitAmMode);
  return caps;
}

std::vector<std::string> TerminfoFolders(const char* terminfo, const char* home, const char* dirs) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                           "/usr/lib/terminfo"};
  std::vector<std::string> folders;
  if (terminfo != nullptr && *terminfo != '\0') folders.emplace_back(terminfo);
  if (home != nullptr && *home != '\0') folders.push_back(std::string(home) + "/.terminfo");
  for (std::string_view rest = dirs == nullptr ? "" : dirs; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    if (one.empty()) {
      folders.insert(folders.end(), system.begin(), system.end());
    } else {
      folders.emplace_back(one);
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

std::optional<std::string> FindTerminfoEntry(std::string_view term,
                                             const std::vector<std::string>& folders) {
  // A name is a file name in its letter's folder, never a path.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return std::nullopt;
  }
  const std::string name(term);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
      if (auto entry = ReadSmallFile(folder + "/" + letter + "/" + name)) return entry;
    }
  }
  return std::nullopt;
}

bool KnownCursorShapeFamily(std::string_view term) {
  for (std::string_view family : {"xterm", "tmux", "screen", "rxvt-unicode", "alacritty", "foot",
                                  "kitty", "wezterm", "vte", "gnome", "konsole", "contour"}) {
    if (OfFamily(term, family)) return true;
  }
  return false;
}

bool TakesAutowrapModes(std::string_view term, const std::vector<std::string>& folders) {
  const std::optional<std::string> entry = FindTerminfoEntry(term, folders);
  if (!entry) return false;
  const std::optional<StandardCapabilities> caps = EntryStandardPart(*entry);
  return caps && caps->auto_right_margin && caps->enter_am_mode == "\x1b[?7h" &&
         caps->exit_am_mode == "\x1b[?7l";
}

bool TakesCursorShapes(std::string_view term, const std::vector<std::string>& folders) {
  if (std::optional<std::string> entry = FindTerminfoEntry(term, folders)) {
    if (std::optional<bool> has = EntryHasExtendedString(*entry, "Ss")) return *has;
  }
  return KnownCursorShapeFamily(term);
}

}  // namespace norvel
