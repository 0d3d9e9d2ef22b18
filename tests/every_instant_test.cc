// Every instant of a run, as a test of the whole project: the real program
// stopped at each system call from the first open of the file at risk to
// its end, once killed there and once held while another process saves
// that file, in place with its times put back and by a rename. Nothing of
// the user's may be lost at any of them: the input's bytes, or the other
// process's save, survive under a name the user can find, the outputs are
// whole or the input is kept, and no file of the program's is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/config_block.h"
#include "platform/files/file_names.h"
#include "support/config_block_present.h"
#include "support/every_instant.h"
#include "support/held_call.h"
#include "support/other_writer.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kInput = testing::kOneRecord + testing::kOneRecord + testing::kOneRecord;

// What another process saves: as long as the input, so that a save in
// place leaves no byte of what it wrote over.
std::string Saved() {
  std::string saved = kInput;
  for (char& c : saved) c = c == 'A' ? 'S' : c;
  return saved;
}

enum class Other { kNone, kInPlace, kByRename };

// The program's hidden names in the folder, each with what it holds.
std::vector<std::pair<std::string, std::string>> Hidden(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> hidden;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string path = entry.path().string();
    if (IsHiddenName(path)) hidden.emplace_back(path, ReadFile(path));
  }
  return hidden;
}

void Fresh(const TempDir& dir, const std::string& input = kInput) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "norvel") std::filesystem::remove(entry.path());
  }
  WriteFile(dir / "IN.IDX", input);
}

// What a whole run makes of `input`: the import file and the index.
struct Made {
  std::string import, index;
};

Made WholeRun(const TempDir& dir, const std::string& program, const std::string& input) {
  testing::Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  Fresh(dir, input);
  EXPECT_EQ(testing::RunPiped(dir, "./norvel").status, 0);
  return {ReadFile(dir / "CAT.TXT"), ReadFile(dir / "LIGHT.IDX")};
}

// The other process at that instant. In place: an open that the run's
// lease holds back waits in a thread of its own, so that the run can go on
// and give the lease up; the save is made once the open is let in. Gives
// whether it was made.
struct OtherProcess {
  const TempDir& dir;
  Other how;
  std::thread waiting;
  bool saved = false;

  void Save() {
    const std::string input = dir / "IN.IDX";
    if (how == Other::kByRename) {
      WriteFile(dir / "saved", Saved());
      saved = std::rename((dir / "saved").c_str(), input.c_str()) == 0;
      return;
    }
    std::promise<void> asked;
    waiting = std::thread([this, input, &asked] {
      int fd = ::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      const bool held_back = fd < 0 && errno == EWOULDBLOCK;
      asked.set_value();
      if (held_back) fd = ::open(input.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;  // no input to save into: nothing is lost
      saved = testing::WriteInPlace(fd, Saved());
      ::close(fd);
    });
    asked.get_future().wait();
  }
  void Done() {
    if (waiting.joinable()) waiting.join();
  }
};

// One disposition at every instant from the input's first open.
void EveryInstantOf(const std::string& disposition, Other other) {
  TempDir dir;
  const std::string program = CopyProgram(dir);
  // What a whole run makes, of the input and of the other's save.
  const Made made = WholeRun(dir, program, kInput);
  const Made of_saved = WholeRun(dir, program, Saved());
  const std::string& import = made.import;
  const std::string& index = made.index;
  testing::Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX " + disposition + " 10");
  const bool deletes = disposition == "DELETE";
  int n = 1;
  int aside = 0;  // instants after which the input, or a whole copy, has a hidden name
  for (;; ++n) {
    Fresh(dir);
    OtherProcess writer{dir, other, {}};
    testing::Instant at{"IN.IDX", n, other == Other::kNone, [&writer] { writer.Save(); }};
    const testing::Stopped r = testing::RunStoppedAt(dir, {program}, "", at);
    writer.Done();
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    if (!r.reached) break;
    const std::string what = disposition + " at system call " + std::to_string(n) + "\n" + r.out;
    const std::string in = Exists(dir / "IN.IDX") ? ReadFile(dir / "IN.IDX") : "(none)";
    const auto hidden = Hidden(dir);
    if (other == Other::kNone) {
      // A hidden name holds the input taken out of its name, or the whole
      // copy about to take its place: only SIGKILL, between the two
      // system calls, can leave one.
      for (const auto& [path, bytes] : hidden) {
        EXPECT_TRUE(bytes == kInput || (!deletes && bytes == index)) << path << " " << what;
      }
      aside += hidden.empty() ? 0 : 1;
      bool input_kept = in == kInput;
      for (const auto& [path, bytes] : hidden) input_kept = input_kept || bytes == kInput;
      const bool outputs_whole = ReadFile(dir / "CAT.TXT") == import &&
                                 (deletes ? ReadFile(dir / "LIGHT.IDX") == index : in == index);
      EXPECT_TRUE(input_kept || outputs_whole) << what;
    } else {
      // An orderly end: done, or refused while the run opened its files.
      EXPECT_TRUE(r.status == 0 || r.status == 1) << what;
      // The save is where it was made (in place over whatever had the name
      // then, the index that took it included), or where the line says it
      // now is; or it came before the run read its input, and the outputs
      // are made of it, whole.
      const bool in_its_place =
          other == Other::kInPlace ? in.rfind(Saved(), 0) == 0 : in == Saved();
      bool found = !writer.saved || in_its_place ||
                   (ReadFile(dir / "CAT.TXT") == of_saved.import &&
                    (deletes ? ReadFile(dir / "LIGHT.IDX") : in) == of_saved.index);
      for (const auto& [path, bytes] : hidden) {
        const bool told = r.out.find(" kept as " + path + ":") != std::string::npos;
        EXPECT_TRUE(told) << path << " " << what;
        found = found || (told && bytes == Saved());
      }
      EXPECT_TRUE(found) << "the save is lost: " << what << "IN.IDX: " << in;
    }
  }
  // A whole run was gone through.
  EXPECT_GT(n, 40) << disposition;
  if (other == Other::kNone) {
    std::printf("%s: %d instants, %d of them leave a hidden name\n", disposition.c_str(), n - 1,
                aside);
  }
}

TEST(EveryInstant, AKilledRunLosesNothing) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    EveryInstantOf(disposition, Other::kNone);
  }
}

TEST(EveryInstant, ASaveInPlaceWithItsTimesPutBackIsKept) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    EveryInstantOf(disposition, Other::kInPlace);
  }
}

TEST(EveryInstant, ASaveByARenameIsKept) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    EveryInstantOf(disposition, Other::kByRename);
  }
}

// The settings' rewrite, from the first open of the program's own file
// (the settings loaded) to the end of the dialog: the program file is the
// old one or the whole new one, and a file that another process renames
// into its name stays there. A save in place cannot happen: the system
// refuses to open a running program for writing.
TEST(EveryInstant, TheSettingsRewriteLosesNothing) {
  const std::string keys = "IN.IDX\nn\nn\nk\n10\n";
  for (Other other : {Other::kNone, Other::kByRename}) {
    int n = 1;
    int aside = 0;
    for (;; ++n) {
      TempDir dir;
      const std::string program = CopyProgram(dir);
      const auto old_size = std::filesystem::file_size(program);
      const std::string theirs = "#!/bin/sh\necho another program\n";
      bool saved = false;
      testing::Instant at{program, n, other == Other::kNone, [&] {
                            WriteFile(dir / "theirs", theirs);
                            saved = std::rename((dir / "theirs").c_str(), program.c_str()) == 0;
                          }};
      const testing::Stopped r = testing::RunStoppedAt(dir, {program, "c"}, keys, at);
      if (r.status == testing::kCannotTrace)
        GTEST_SKIP() << "this system lets no test trace a child";
      if (!r.reached) break;
      const std::string what = "at system call " + std::to_string(n) + "\n" + r.out;
      int left = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string path = entry.path().string();
        if (!IsHiddenName(path)) continue;
        // Only SIGKILL, between the new file's naming and the exchange, or
        // between the exchange and the old file's removal, can leave one:
        // the whole new program, or the old one.
        ++left;
        EXPECT_EQ(other, Other::kNone) << path << " " << what;
        const auto size = std::filesystem::file_size(path);
        EXPECT_TRUE(size == old_size || size == old_size + kConfigBlockSize) << what;
        EXPECT_EQ(testing::ConfigBlockPresent(path, kConfigDataSize), size != old_size) << what;
      }
      aside += left;
      if (other == Other::kNone) {
        const auto size = std::filesystem::file_size(program);
        EXPECT_TRUE(size == old_size || size == old_size + kConfigBlockSize) << what;
        EXPECT_EQ(testing::ConfigBlockPresent(program, kConfigDataSize), size != old_size) << what;
      } else {
        EXPECT_TRUE(saved) << what;
        EXPECT_TRUE(ReadFile(program) == theirs) << "their file is lost or changed " << what;
      }
    }
    EXPECT_GT(n, 40);
    if (other == Other::kNone) {
      std::printf("settings: %d instants, %d of them leave a hidden name\n", n - 1, aside);
    }
  }
}

}  // namespace
}  // namespace norvel
