#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/terminfo_entry.h"

namespace norvel {
namespace {

using testing::ExtendedString;
using testing::kWithShapes;
using testing::TempDir;
using testing::TerminfoEntry;
using testing::WriteTerminfoEntry;

// Names of odd and even length put the padding before the numbers in both
// places; both sizes of numbers.
TEST(Terminfo, TheExtendedStringIsFoundWhereverThePartsFall) {
  struct Case {
    const char* what;
    std::optional<std::vector<ExtendedString>> extended;
    std::optional<bool> has;
  } cases[] = {
      {"declared", kWithShapes, true},
      {"declared alone", std::vector<ExtendedString>{{"Ss", "\x1b[%p1%d q"}}, true},
      {"cancelled", std::vector<ExtendedString>{{"Se", "x"}, {"Ss", std::nullopt}}, false},
      {"other names", std::vector<ExtendedString>{{"Smulx", "y"}, {"XT", "z"}}, false},
      {"no extended part", std::nullopt, false},
  };
  for (const Case& c : cases) {
    for (const char* names : {"test|made up", "tests|made up"}) {
      for (bool wide : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", " + names + (wide ? ", wide" : ""));
        EXPECT_EQ(EntryHasExtendedString(TerminfoEntry(names, c.extended, wide), "Ss"), c.has);
      }
    }
  }
}

// A cut or spoilt entry tells nothing, and is never read beyond its end.
TEST(Terminfo, BytesThatAreNoEntryTellNothing) {
  const std::string whole = TerminfoEntry("test", kWithShapes);
  EXPECT_EQ(EntryHasExtendedString("", "Ss"), std::nullopt);
  EXPECT_EQ(EntryHasExtendedString("\x1a\x01", "Ss"), std::nullopt);
  EXPECT_EQ(EntryHasExtendedString("#!/bin/sh\necho\n", "Ss"), std::nullopt);
  for (std::size_t size = 1; size < whole.size(); ++size) {
    std::optional<bool> has = EntryHasExtendedString(whole.substr(0, size), "Ss");
    EXPECT_NE(has, std::optional<bool>(true)) << size;
  }
  std::string spoilt = whole;
  spoilt[spoilt.size() - 20] = '\x7f';  // an offset far beyond the table
  EXPECT_NO_FATAL_FAILURE(EntryHasExtendedString(spoilt, "Ss"));
}

// Bytes that end where the next page may not be read: a read beyond their
// end faults in every build, not only under the sanitizer.
class BytesBeforeAGuard {
 public:
  BytesBeforeAGuard() {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* at =
        ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    base_ = static_cast<char*>(at);
    if (::mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      ::munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~BytesBeforeAGuard() {
    if (base_ != nullptr) ::munmap(base_, 2 * page_);
  }
  BytesBeforeAGuard(const BytesBeforeAGuard&) = delete;
  BytesBeforeAGuard& operator=(const BytesBeforeAGuard&) = delete;
  bool ok() const { return base_ != nullptr; }
  std::string_view Put(const std::string& bytes) {
    char* start = base_ + page_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return {start, bytes.size()};
  }

 private:
  std::size_t page_ = 0;
  char* base_ = nullptr;
};

// Every byte of an entry spoilt in turn, and every count of its two
// headers set to the values that trip a reader (negative, odd, beyond the
// entry): nothing is read beyond the entry, which ends at a page that
// faults when read. The names are skipped by their count, so a spoilt
// byte among them leaves the answer as it was.
TEST(Terminfo, SpoiltBytesAndCountsAreNeverReadBeyondTheEntry) {
  const std::string names = "test|made up";
  const std::size_t names_at = 12;  // behind the six numbers of the header
  // In a child of its own: a read beyond the end ends it with SIGSEGV.
  EXPECT_EXIT(
      {
        BytesBeforeAGuard guard;
        if (!guard.ok()) std::_Exit(2);
        int wrong = 0;
        for (bool wide : {false, true}) {
          const std::string whole = TerminfoEntry(names, kWithShapes, wide);
          for (std::size_t at = 0; at < whole.size(); ++at) {
            for (char value : {'\x00', '\x01', '\x7f', '\x80', '\xff'}) {
              std::string spoilt = whole;
              spoilt[at] = value;
              const std::optional<bool> has = EntryHasExtendedString(guard.Put(spoilt), "Ss");
              const bool among_names = at >= names_at && at <= names_at + names.size();
              if (among_names && has != std::optional<bool>(true)) ++wrong;
            }
          }
          // The extended part's header follows the standard part, at an even place.
          const std::size_t standard = TerminfoEntry(names, std::nullopt, wide).size();
          const std::size_t extended = standard + standard % 2;
          for (std::size_t header : {std::size_t{2}, extended}) {
            for (std::size_t field = 0; field < 5; ++field) {
              for (int count : {-32768, -3, -1, 1, 3, 0x7fff}) {
                std::string spoilt = whole;
                testing::PutShortAt(spoilt, header + 2 * field, count);
                EntryHasExtendedString(guard.Put(spoilt), "Ss");
              }
            }
          }
        }
        std::_Exit(wrong == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The entries the system compiled itself, where it has them: the reader
// agrees with the database on which terminals declare the shape.
TEST(Terminfo, TheSystemsOwnEntriesReadAsTheyAreDeclared) {
  const std::vector<std::string> system = TerminfoFolders(nullptr, nullptr, nullptr);
  struct Case {
    const char* term;
    bool has;
  } cases[] = {{"xterm-256color", true},
               {"tmux-256color", true},
               {"linux", false},
               {"vt100", false},
               {"dumb", false}};
  int found = 0;
  for (const Case& c : cases) {
    std::optional<std::string> entry = FindTerminfoEntry(c.term, system);
    if (!entry) continue;
    ++found;
    EXPECT_EQ(EntryHasExtendedString(*entry, "Ss"), std::optional<bool>(c.has)) << c.term;
  }
  if (found == 0) GTEST_SKIP() << "no terminfo database on this system";
}

TEST(Terminfo, FoldersInTheOrderTheSystemSearchesThem) {
  std::vector<std::string> folders = TerminfoFolders("/t", "/home/u", "/a::/b");
  ASSERT_GE(folders.size(), 4u);
  EXPECT_EQ(folders[0], "/t");
  EXPECT_EQ(folders[1], "/home/u/.terminfo");
  EXPECT_EQ(folders[2], "/a");
  EXPECT_EQ(folders.back(), "/usr/lib/terminfo");  // the system's come last
  EXPECT_NE(std::find(folders.begin() + 3, folders.end(), "/b"), folders.end());
  EXPECT_EQ(TerminfoFolders(nullptr, nullptr, nullptr).front(), "/etc/terminfo");
}

// An entry decides where the database has one; a terminal it does not
// know is judged by its family. The Linux console and vt100 take no shape.
TEST(Terminfo, ShapesAsTheEntryOrTheFamilySays) {
  TempDir dir;
  WriteTerminfoEntry(dir.path(), "xterm-plain", TerminfoEntry("xterm-plain", std::nullopt));
  WriteTerminfoEntry(dir.path(), "oddterm", TerminfoEntry("oddterm", kWithShapes));
  // Some systems keep an entry under its first letter in hexadecimal.
  std::filesystem::create_directories(dir / "68");
  testing::WriteFile(dir / "68/hexterm", TerminfoEntry("hexterm", kWithShapes));
  const std::vector<std::string> here = {dir.path()};
  const std::vector<std::string> nowhere = {dir / "none"};
  struct Case {
    const char* term;
    const std::vector<std::string>& folders;
    bool shapes;
  } cases[] = {
      {"oddterm", here, true},          {"hexterm", here, true},
      {"xterm-plain", here, false},     {"xterm-256color", here, true},
      {"tmux-256color", nowhere, true}, {"screen.xterm-256color", nowhere, true},
      {"xterminal", nowhere, false},    {"linux", nowhere, false},
      {"vt100", nowhere, false},        {"../68/hexterm", here, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TakesCursorShapes(c.term, c.folders), c.shapes) << c.term;
  }
}

// A frame switches the terminal's wrap off only where its entry says that
// it wraps at the margin (am) and that the DECAWM sequences switch it
// (rmam, smam): the standard part is read whatever its counts, and nothing
// is guessed for a terminal the database does not know.
TEST(Terminfo, AutowrapModesAsTheEntryDeclaresThem) {
  TempDir dir;
  const std::pair<int, std::string> on = {151, "\x1b[?7h"}, off = {152, "\x1b[?7l"};
  struct Case {
    const char* term;
    std::string entry;
    bool takes;
  } cases[] = {
      {"wrapterm", testing::StandardEntry("wrapterm", std::string("\0\1", 2), {on, off}), true},
      {"nomargin", testing::StandardEntry("nomargin", std::string("\0\0", 2), {on, off}), false},
      {"fewflags", testing::StandardEntry("fewflags", std::string("\0", 1), {on, off}), false},
      {"onlyon", testing::StandardEntry("onlyon", std::string("\0\1", 2), {on}), false},
      {"otherseq",
       testing::StandardEntry("otherseq", std::string("\0\1", 2), {{151, "\x1b[7h"}, off}), false},
      {"shapeonly", testing::TerminfoEntry("shapeonly", testing::kWithShapes), false},
      {"spoilt", std::string("\x1a\x01\x10", 3), false},
  };
  for (const Case& c : cases) testing::WriteTerminfoEntry(dir.path(), c.term, c.entry);
  for (const Case& c : cases) {
    EXPECT_EQ(TakesAutowrapModes(c.term, {dir.path()}), c.takes) << c.term;
  }
  EXPECT_FALSE(TakesAutowrapModes("xterm-256color", {dir / "none"}));
  const std::vector<std::string> system = TerminfoFolders(nullptr, nullptr, nullptr);
  for (const char* term : {"xterm-256color", "linux"}) {
    if (FindTerminfoEntry(term, system)) {
      EXPECT_TRUE(TakesAutowrapModes(term, system)) << term;
    }
  }
  for (const char* term : {"dumb", "vt52"}) {
    if (FindTerminfoEntry(term, system)) {
      EXPECT_FALSE(TakesAutowrapModes(term, system)) << term;
    }
  }
}

}  // namespace
}  // namespace norvel
