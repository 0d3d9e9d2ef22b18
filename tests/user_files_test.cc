// The user's files through the real program: outputs that are one file
// under other names, dispositions that meet files they must not touch, the
// executable's owner and other names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "support/attributes.h"
#include "support/own_mounts.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::Configure;
using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::RunPiped;
using testing::TempDir;
using testing::Unprivileged;
using testing::WriteFile;

const std::string kInput = testing::kOneRecord;

TEST(UserFiles, OutputsThatAreOneFileUnderOtherNamesAreRefused) {
  struct Case {
    const char* settings;
    const char* says;
  } cases[] = {
      // Both links dangle: the import would make target.txt, the index overwrite it.
      {"IN.IDX Y l1 Y l2 KEEP 10", "Error: import file and index file are the same (l1)!"},
      {"IN.IDX Y HARD.IDX N <NONE> KEEP 10", "Error: output file (HARD.IDX) is the input file!"},
      {"IN.IDX N <NONE> Y sub/../IN.IDX KEEP 10",
       "Error: output file (sub/../IN.IDX) is the input file!"},
      {"IN.IDX Y CAT.TXT Y SOFT.TXT KEEP 10",
       "Error: import file and index file are the same (CAT.TXT)!"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string program = CopyProgram(dir);
    WriteFile(dir / "IN.IDX", kInput);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_hard_link(dir / "IN.IDX", dir / "HARD.IDX");
    std::filesystem::create_symlink("target.txt", dir / "l1");
    std::filesystem::create_symlink("target.txt", dir / "l2");
    std::filesystem::create_symlink("CAT.TXT", dir / "SOFT.TXT");
    Configure(program, c.settings);
    auto r = RunPiped(dir, "./norvel");
    EXPECT_EQ(r.status, 1) << c.settings;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), kInput) << c.settings;
    // At most an empty file where none was: through a dangling link.
    EXPECT_EQ(ReadFile(dir / "target.txt"), "") << c.settings;
    EXPECT_FALSE(Exists(dir / "CAT.TXT")) << c.settings << ": the new file is taken away";
  }
}

TEST(UserFiles, DispositionsKeepWhatIsNoRegularFileOrIsWriteProtected) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // "nobody" writes the outputs here
  std::string program = CopyProgram(dir);
  struct Case {
    std::string settings;
    std::string says;
  } cases[] = {
      {"IN.IDX N <NONE> Y /dev/null COPY 10", "/dev/null kept: it is not a regular file."},
      {"IN.IDX N <NONE> Y /dev/null RENAME 10", "/dev/null kept: it is not a regular file."},
      // A link to the input: its name is not the file that was read.
      {"LINK.IDX N <NONE> Y LIGHT.IDX DELETE 10", "LINK.IDX kept: it is not a regular file."},
      // Standard input is the keys file here, a regular file behind a link.
      {"/dev/stdin Y CAT.TXT N <NONE> DELETE 10", "/dev/stdin kept: it is not a regular file."},
      {"PROTECTED.IDX Y CAT.TXT Y LIGHT.IDX DELETE 10",
       "PROTECTED.IDX kept: it is write-protected."},
      {"PROTECTED.IDX Y CAT.TXT Y LIGHT.IDX RENAME 10",
       "PROTECTED.IDX kept: it is write-protected."},
      {"PROTECTED.IDX Y CAT.TXT Y LIGHT.IDX COPY 10", "PROTECTED.IDX kept: it is write-protected."},
  };
  // A null device node of the user's own, where the tests may make one:
  // run as root, COPY would have deleted it.
  if (::geteuid() == 0 && ::mknod((dir / "NULLDEV").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    cases[0].settings = "IN.IDX N <NONE> Y NULLDEV COPY 10";
    cases[0].says = "NULLDEV kept: it is not a regular file.";
  }
  for (const auto& c : cases) {
    WriteFile(dir / "IN.IDX", kInput);
    WriteFile(dir / "PROTECTED.IDX", kInput);
    ::chmod((dir / "PROTECTED.IDX").c_str(), 0444);
    for (const char* made : {"LINK.IDX", "CAT.TXT", "LIGHT.IDX"})
      std::filesystem::remove(dir / made);
    std::filesystem::create_symlink("IN.IDX", dir / "LINK.IDX");
    Configure(program, c.settings);
    bool protect = c.settings.rfind("PROTECTED", 0) == 0;
    auto r = RunPiped(dir, protect ? Unprivileged("./norvel") : "./norvel", kInput);
    EXPECT_EQ(r.status, 0) << c.settings << "\n" << r.out;
    EXPECT_NE(r.out.find("1 lines have been processed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), kInput) << c.settings;
    EXPECT_EQ(ReadFile(dir / "PROTECTED.IDX"), kInput) << c.settings;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK.IDX")) << c.settings;
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  if (Exists(dir / "NULLDEV")) {
    EXPECT_TRUE(std::filesystem::is_character_file(dir / "NULLDEV"));
  }
}

// Waits, generously, until `ready` holds.
template <class Ready>
bool WaitUntil(Ready ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(UserFiles, AFifoInputIsKept) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  int feed = testing::HeldFifo(dir, "FEED.IDX");
  ASSERT_GE(feed, 0);
  ASSERT_EQ(::write(feed, kInput.data(), kInput.size()), static_cast<ssize_t>(kInput.size()));
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> DELETE 10");
  testing::Result r{};
  std::thread run([&] { r = RunPiped(dir, "./norvel"); });
  // The output is made once the input is open: then the end of the feed
  // is the end of the input.
  EXPECT_TRUE(WaitUntil([&] { return Exists(dir / "CAT.TXT"); }));
  ::close(feed);
  run.join();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1 lines have been processed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FEED.IDX kept: it is not a regular file.\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "FEED.IDX"));
}

// Root reconfiguring another user's copy, which has a second name.
TEST(UserFiles, TheExecutableKeepsItsOwnerAndItsOtherNamesTheirSettings) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  std::filesystem::create_hard_link(program, dir / "other");
  std::string before = ReadFile(program);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  }
  struct stat old_st;
  ASSERT_EQ(::stat(program.c_str(), &old_st), 0);
  auto r = RunPiped(dir, "./norvel c", "IN.IDX\nn\nn\nk\n10\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // 81 characters: on the 80-column screen the full stop wraps.
  EXPECT_NE(r.out.find(" N <NONE> KEEP 10\"\n"
                       "Note: this program file has other names (hard links); they keep the old "
                       "settings"),
            std::string::npos)
      << r.out;
  struct stat st;
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, old_st.st_size + 150);
  EXPECT_EQ(st.st_uid, old_st.st_uid);
  EXPECT_EQ(st.st_gid, old_st.st_gid);
  EXPECT_EQ(st.st_mode, old_st.st_mode);
  EXPECT_TRUE(ReadFile(dir / "other") == before);  // the old file, under its other name
  EXPECT_EQ(st.st_nlink, 1u);

  // Without a second name there is no note.
  auto again = RunPiped(dir, "./norvel c", "\nn\nn\nk\n\n");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out.find("Note:"), std::string::npos) << again.out;
}

// The executable's rewrite and COPY put a new file in the place of the old
// one; it keeps the old one's mode, owner, group, ACL and extended
// attributes. COPY keeps the input's, not the lightened index's: that
// one is made by the run, with the user's own group and usual bits.
TEST(UserFiles, AReplacedFileKeepsItsIdentity) {
  using testing::AclEntry;
  // ACLs that grant "nobody" what the group bits do not show.
  const std::vector<AclEntry> kRunnableByNobody = {{testing::kAclUserObj, 7},
                                                   {testing::kAclUser, 7, 65534},
                                                   {testing::kAclGroupObj, 5},
                                                   {testing::kAclMask, 5},
                                                   {testing::kAclOther, 0}};
  const std::vector<AclEntry> kReadableByNobody = {{testing::kAclUserObj, 6},
                                                   {testing::kAclUser, 6, 65534},
                                                   {testing::kAclGroupObj, 0},
                                                   {testing::kAclMask, 6},
                                                   {testing::kAclOther, 0}};
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    const char* target;
    mode_t mode;
    std::vector<AclEntry> acl;         // none: no ACL
    bool unprivileged_in_other_group;  // run as "nobody" in a folder of root's group
    const char* settings;              // none: the dialog, on request
  } cases[] = {
      {"the executable's rewrite", "norvel", 0750, kRunnableByNobody, false, nullptr},
      {"COPY over a private input", "IN.IDX", 0600, kReadableByNobody, false,
       "IN.IDX N <NONE> Y LIGHT.IDX COPY 10"},
      {"COPY where the index takes a group not the user's",
       "IN.IDX",
       0640,
       {},
       true,
       "IN.IDX N <NONE> Y LIGHT.IDX COPY 10"},
  };
  bool attributes_here = true;
  for (const auto& c : cases) {
    if (c.unprivileged_in_other_group && !root) continue;  // needs root to set up
    TempDir dir;
    std::string program = CopyProgram(dir);
    const std::string target = dir / c.target;
    WriteFile(dir / "IN.IDX", kInput);
    if (c.settings != nullptr) Configure(program, c.settings);
    if (c.unprivileged_in_other_group) {
      ::chmod(dir.path().c_str(), 02777);  // new files take the folder's group, root's
    }
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (!c.acl.empty()) {
      attributes_here = testing::SetAcl(target, c.acl) &&
                        testing::SetAttribute(target, "user.origin", "kept") && attributes_here;
    }
    const testing::Identity before = testing::IdentityOf(target);
    auto r =
        c.settings == nullptr
            ? RunPiped(dir, "./norvel c", "IN.IDX\nn\nn\nk\n10\n")
            : RunPiped(dir, c.unprivileged_in_other_group ? Unprivileged("./norvel") : "./norvel");
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(testing::IdentityOf(target), before) << c.what;
    if (c.settings != nullptr) {
      EXPECT_NE(r.out.find("LIGHT.IDX copied to IN.IDX."), std::string::npos) << r.out;
      EXPECT_FALSE(Exists(dir / "LIGHT.IDX")) << c.what;
    }
  }
  if (!attributes_here) GTEST_SKIP() << "no ACLs or user attributes here: mode and owner checked";
}

// An input that may only grow (chattr +a) cannot be replaced: COPY finds
// that before it writes a byte, RENAME when the system refuses. Both
// files stay, and nothing else is left in the folder.
TEST(UserFiles, AnAppendOnlyInputIsNeverReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "chattr +a needs root";
  for (const char* disposition : {"RENAME", "COPY"}) {
    TempDir dir;
    std::string program = CopyProgram(dir);
    const std::string input = dir / "IN.IDX";
    WriteFile(input, kInput);
    if (std::system(("chattr +a " + input + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "no append-only files on this file system";
    }
    Configure(program, std::string("IN.IDX N <NONE> Y LIGHT.IDX ") + disposition + " 10");
    auto r = RunPiped(dir, "./norvel");
    EXPECT_EQ(std::system(("chattr -a " + input).c_str()), 0);
    EXPECT_EQ(r.status, 5) << disposition << "\n" << r.out;
    EXPECT_NE(r.out.find("Runtime error 005 at"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Operation not permitted"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(input), kInput) << disposition;
    EXPECT_TRUE(Exists(dir / "LIGHT.IDX")) << disposition;
    EXPECT_EQ(testing::FileCount(dir.path()), 3) << disposition;
  }
}

// An input that an overlay shows from a lower layer on another file system
// (a container's image, a live system) reports that layer's device: it is
// no file mounted over its name, and COPY replaces it as any other.
TEST(UserFiles, AnInputFromAnOverlaysLowerLayerIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an overlay needs root";
  if (!testing::OwnMounts()) GTEST_SKIP() << "this system lets no test have mounts of its own";
  TempDir dir;
  for (const char* sub : {"lower", "upper", "work", "seen"}) {
    std::filesystem::create_directory(dir / sub);
  }
  struct Unmount {
    std::string seen, lower;
    ~Unmount() { std::system(("umount " + seen + " 2>/dev/null; umount " + lower).c_str()); }
  } unmount{dir / "seen", dir / "lower"};
  if (std::system(("mount -t tmpfs tmpfs " + dir / "lower").c_str()) != 0) {
    GTEST_SKIP() << "this system lets no test mount a tmpfs";
  }
  WriteFile(dir / "lower/IN.IDX", kInput);
  const std::string options =
      "lowerdir=" + dir / "lower" + ",upperdir=" + dir / "upper" + ",workdir=" + dir / "work";
  if (std::system(("mount -t overlay overlay -o " + options + " " + dir / "seen" + " 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "no overlay file system here";
  }
  std::string program = CopyProgram(dir);
  Configure(program, "seen/IN.IDX N <NONE> Y LIGHT.IDX COPY 10");
  auto r = RunPiped(dir, "./norvel");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("LIGHT.IDX copied to seen/IN.IDX.\n"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(dir / "seen/IN.IDX").find("Simtel20 IBM Software"), std::string::npos);
  EXPECT_FALSE(Exists(dir / "LIGHT.IDX"));
}

}  // namespace
}  // namespace norvel
