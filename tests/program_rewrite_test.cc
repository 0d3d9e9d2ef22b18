// The program's own file, where the settings are rewritten, through the
// real program: one that could not be replaced is refused before the first
// question, told with a way out that works as typed, the file unchanged;
// one replaced during the dialog is left alone; one started through a
// link is configured as the real file; a Ctrl-C too late to stop the
// store waits for the summary of what was stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "support/answers.h"
#include "support/held_call.h"
#include "support/own_mounts.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::AnswerInTurn;
using testing::Configure;
using testing::CopyProgram;
using testing::ReadFile;
using testing::RunPiped;
using testing::TempDir;
using testing::Tmux;
using testing::Unprivileged;
using testing::WriteFile;

TEST(ProgramRewrite, ExecutableThatCannotBeReplacedStopsBeforeTheFirstQuestion) {
  struct Case {
    const char* what;
    mode_t folder, program;
  } cases[] = {
      // Not even its owner may write it: the tests also run as the user.
      {"a folder the user cannot write", 0555, 0755},
      {"a write-protected executable (chmod a-w)", 0777, 0555},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string bin = dir / "bin";
    std::filesystem::create_directory(bin);
    std::string program = CopyProgram(dir, "bin/norvel");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);  // nobody's own copy
    }
    ::chmod(program.c_str(), c.program);
    ::chmod(bin.c_str(), c.folder);
    std::string before = ReadFile(program);
    for (const char* run : {"bin/norvel c", "bin/norvel"}) {  // on request, and a first run
      auto r = RunPiped(dir, Unprivileged(run), "IN.IDX\nn\nn\nk\n10\n");
      EXPECT_EQ(r.status, 5) << c.what << "\n" << r.out;
      EXPECT_NE(r.out.find("Runtime error 005 at"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("norvel: cannot replace '" + program + "': Permission denied"),
                std::string::npos)
          << r.out;
      // Standard error joined to the output: the report, its reason and the
      // way out, in the order they happened.
      EXPECT_NE(r.out.find(".\nnorvel: cannot replace '" + program +
                           "': Permission denied\n"
                           "norvel: settings are stored in the program file itself; configure "
                           "a copy of your own:\n"
                           "norvel:   mkdir -p ~/.local/bin && cp -i " +
                           program +
                           " ~/.local/bin/\n"
                           "norvel: (cp -i asks before it replaces a copy you have; n keeps it "
                           "and its settings)\n"
                           "norvel: a new login, or PATH=~/.local/bin:$PATH, then runs that copy "
                           "as norvel\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find("Please enter"), std::string::npos) << c.what << ": no question asked";
      EXPECT_TRUE(ReadFile(program) == before) << c.what;
      EXPECT_EQ(testing::FileCount(bin), 1) << c.what;
    }
    ::chmod(bin.c_str(), 0755);
  }
}

// The way out that the hint prints works as typed in a fresh account
// (no ~/bin, no ~/.local), and the shell then finds the copy by its name.
// Typed again, it asks before it replaces that copy, which keeps its
// settings unless the answer is yes.
TEST(ProgramRewrite, TheOwnCopyHintWorksAsTyped) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string bin = dir / "bin";
  const std::string home = dir / "home";
  std::filesystem::create_directory(bin);
  std::filesystem::create_directory(home);
  const std::string program = CopyProgram(dir, "bin/norvel");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  }
  ::chmod(bin.c_str(), 0555);  // a folder like /usr/bin, which the user cannot write
  const std::string before = ReadFile(program);
  auto r = RunPiped(dir, Unprivileged("env HOME=" + home + " bin/norvel c"), "", true);
  ASSERT_EQ(r.status, 5) << r.out << r.err;
  std::string command;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("norvel:   ", 0) == 0) command = line.substr(10);
  }
  ASSERT_EQ(command, "mkdir -p ~/.local/bin && cp -i " + program + " ~/.local/bin/") << r.err;
  const std::string copy = home + "/.local/bin/norvel";
  auto as_typed = [&](const std::string& then, const std::string& keys) {
    return RunPiped(dir,
                    Unprivileged("env -i HOME=" + home + " PATH=/usr/bin:/bin bash --norc -c " +
                                 testing::ShellQuote(command + then)),
                    keys, true);
  };
  auto typed = as_typed(" && PATH=~/.local/bin:$PATH && command -v norvel && norvel c",
                        "IN.IDX\nn\nn\nk\n10\n");
  EXPECT_EQ(typed.status, 0) << typed.out << typed.err;
  EXPECT_EQ(typed.out.rfind(copy + "\n", 0), 0u) << typed.out;
  EXPECT_NE(typed.out.find("Configuration data changed"), std::string::npos) << typed.out;
  const std::string configured = ReadFile(copy);
  EXPECT_NE(configured.find("IN.IDX N <NONE> N <NONE> KEEP 10"), std::string::npos);
  for (const char* answer : {"n\n", ""}) {  // no, or no answer at all
    auto again = as_typed("", answer);
    EXPECT_NE(again.err.find("overwrite"), std::string::npos) << again.err;
    EXPECT_TRUE(ReadFile(copy) == configured) << "answered '" << answer << "'";
  }
  EXPECT_TRUE(ReadFile(program) == before);
  ::chmod(bin.c_str(), 0755);
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// What the system would refuse only when the new executable is put in
// place is found before the first question, so that no answer is lost:
// the new file is made and given all the old one has, then taken away.
struct RefusalCase {
  const char* what;
  // Makes the case in the folder `bin` of the program; else says why the
  // system here cannot, and the case is skipped.
  std::function<const char*(const std::string& bin, const std::string& program)> setup;
  bool unprivileged;
  const char* says;
};

constexpr const char* kNotHere = "not possible here";

const RefusalCase kRefusalCases[] = {
    {"a copy the user owns whose group is not one of theirs",
     [](const std::string& bin, const std::string& program) {
       return ::chown(program.c_str(), 65534, 0) == 0 && ::chmod(bin.c_str(), 0777) == 0 ? nullptr
                                                                                         : kNotHere;
     },
     true, "Operation not permitted"},
    {"an append-only executable",
     [](const std::string&, const std::string& program) {
       return Shell("chattr +a " + program + " 2>/dev/null") ? nullptr : kNotHere;
     },
     false, "Operation not permitted"},
    {"an append-only folder",
     [](const std::string& bin, const std::string&) {
       return Shell("chattr +a " + bin + " 2>/dev/null") ? nullptr : kNotHere;
     },
     false, "Operation not permitted"},
    {"a bind-mounted executable",
     [](const std::string& bin, const std::string& program) {
       std::filesystem::copy_file(program, bin + "/other");
       if (!testing::OwnMounts()) return kNotHere;
       return Shell("mount --bind " + bin + "/other " + program + " 2>/dev/null") ? nullptr
                                                                                  : kNotHere;
     },
     false, "Device or resource busy"},
    {"a set-user-id copy of another user, started by root",
     [](const std::string&, const std::string& program) -> const char* {
#ifdef __SANITIZE_ADDRESS__
       (void)program;
       return "LeakSanitizer ends a set-user-id process with status 1";
#else
       return ::chown(program.c_str(), 65534, 65534) == 0 && ::chmod(program.c_str(), 04755) == 0
                  ? nullptr
                  : kNotHere;
#endif
     },
     false, "Permission denied"},
    {"a file capability the user may not give",
     [](const std::string& bin, const std::string& program) {
       // Revision 2, effective; CAP_NET_BIND_SERVICE permitted.
       const unsigned char cap[20] = {1, 0, 0, 2, 0, 4};
       return ::chown(program.c_str(), 65534, 65534) == 0 && ::chmod(bin.c_str(), 0777) == 0 &&
                      ::setxattr(program.c_str(), "security.capability", cap, sizeof cap, 0) == 0
                  ? nullptr
                  : kNotHere;
     },
     true, "Operation not permitted"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class WhatTheSystemRefusesAtTheEnd : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WhatTheSystemRefusesAtTheEnd, IsRefusedBeforeTheFirstQuestion) {
  if (::geteuid() != 0) GTEST_SKIP() << "the cases are set up by root (chown, chattr, mount)";
  const RefusalCase& c = GetParam();
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string bin = dir / "bin";
  std::filesystem::create_directory(bin);
  ::chmod(bin.c_str(), 0755);  // whatever the umask: another user may look in
  const std::string program = CopyProgram(dir, "bin/norvel");
  if (const char* why_not = c.setup(bin, program)) {
    Shell("chattr -a " + program + " " + bin + " 2>/dev/null");
    GTEST_SKIP() << c.what << ": " << why_not;
  }
  const std::string before = ReadFile(program);
  const int entries = testing::FileCount(bin);
  auto r = RunPiped(dir, c.unprivileged ? Unprivileged("bin/norvel c") : "bin/norvel c",
                    "IN.IDX\nn\nn\nk\n10\n");
  Shell("umount " + program + " 2>/dev/null; chattr -a " + program + " " + bin + " 2>/dev/null");
  EXPECT_EQ(r.status, 5) << c.what << "\n" << r.out;
  EXPECT_NE(r.out.find("Runtime error 005 at"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("norvel: cannot replace '" + program + "': " + c.says), std::string::npos)
      << c.what << "\n"
      << r.out;
  EXPECT_EQ(r.out.find("Please enter"), std::string::npos) << c.what << ": no question asked";
  EXPECT_TRUE(ReadFile(program) == before) << c.what;
  EXPECT_EQ(testing::FileCount(bin), entries) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ProgramRewrite, WhatTheSystemRefusesAtTheEnd,
                         ::testing::ValuesIn(kRefusalCases));

// A disk with room for the program but not for its rewrite: told before
// the first question, so that no answer is typed for nothing.
TEST(ProgramRewrite, ASettingsRewriteThatCannotFitIsRefusedBeforeTheFirstQuestion) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (!testing::OwnMounts()) GTEST_SKIP() << "this system lets no test have mounts of its own";
  TempDir dir;
  const std::string disk = dir / "disk";
  std::filesystem::create_directory(disk);
  const auto size = std::filesystem::file_size(NORVEL_BINARY);
  const std::string options = "size=" + std::to_string(size * 3 / 2 / 4096 * 4096 + 8192);
  if (std::system(
          ("mount -t tmpfs -o " + options + " norvel-test " + disk + " 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "this system lets no test mount a tmpfs";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { std::system(("umount " + at).c_str()); }
  } unmount{disk};
  const std::string program = disk + "/norvel";
  std::filesystem::copy_file(NORVEL_BINARY, program);
  const std::string before = ReadFile(program);
  auto r = RunPiped(dir, "disk/norvel c", "IN.IDX\nn\nn\nk\n10\n");
  EXPECT_EQ(r.status, 101) << r.out;
  EXPECT_NE(r.out.find("norvel: cannot replace '" + program + "': No space left on device"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Please enter"), std::string::npos) << "no question asked";
  EXPECT_TRUE(ReadFile(program) == before);
  EXPECT_EQ(testing::FileCount(disk), 1);
}

TEST(ProgramRewrite, StartedThroughASymlinkConfiguresTheRealFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  std::string program = dir / "real/norvel";
  std::filesystem::copy_file(NORVEL_BINARY, program);
  auto size = std::filesystem::file_size(program);
  std::filesystem::create_symlink(program, dir / "link");
  auto r = RunPiped(dir, "./link c", "IN.IDX\nn\nn\nk\n10\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(std::filesystem::file_size(program), size + 150);
}

TEST(ProgramRewrite, ExecutableReplacedDuringTheDialog) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {
                                     {"file: IN.IDX", "", "Enter"},
                                     {"[y,n]", "n"},
                                     {"lightened index file? [y,n]", "n"},
                                     {"[d/k/r/c]", "k"},
                                     {"DoedelDelay [0..255]     10"},
                                 }));
  // Another copy, without settings, takes the program's place.
  std::string fresh = ReadFile(NORVEL_BINARY);
  WriteFile(dir / "replacement", fresh);
  std::filesystem::rename(dir / "replacement", program);
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("rc=1")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Strange things happen - could not write config block. Abort!"),
            std::string::npos);
  EXPECT_TRUE(ReadFile(program) == fresh);
}

// A Ctrl-C while the new program file is flushed (seconds, on a slow disk)
// comes too late to stop the store: the settings are in place by the time
// it is seen. The summary of what was stored is told first, then the run
// ends as a Ctrl-C ends it, before any conversion.
TEST(ProgramRewrite, ACtrlCTooLateToStopTheStoreWaitsForTheSummary) {
  struct Case {
    const char* what;
    const char* stored;  // empty: a first run, the dialog asked for every setting
    const char* argument;
    const char* keys;
  } cases[] = {
      {"reconfigured", "IN.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10", "c", "\ny\n\ny\n\nc\n\n"},
      {"first run", "", "", "IN.IDX\ny\nCAT.TXT\ny\nLIGHT.IDX\nc\n10\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    if (c.stored[0] != '\0') Configure(program, c.stored);
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    // The first flush of a run that converts nothing before it: the new
    // program file's.
    auto r = testing::RunHeld(dir, program, {SYS_fsync, 1, {}, {}, SIGINT, c.argument, c.keys});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_EQ(r.status, 255) << c.what << "\n" << r.out;
    EXPECT_NE(ReadFile(program).find("IN.IDX Y CAT.TXT Y LIGHT.IDX COPY 10"), std::string::npos)
        << c.what;
    const std::size_t summary = r.out.find(
        "Configuration data changed. Current settings are:\n\"IN.IDX Y CAT.TXT\n Y LIGHT.IDX COPY "
        "10\"\n");
    const std::size_t stop = r.out.find("^C");
    ASSERT_NE(summary, std::string::npos) << c.what << "\n" << r.out;
    ASSERT_NE(stop, std::string::npos) << c.what << "\n" << r.out;
    EXPECT_LT(summary, stop) << c.what << "\n" << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), testing::kOneRecord) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "CAT.TXT")) << c.what;
  }
}

}  // namespace
}  // namespace norvel
