// Bad input, failing files and signals, each through the real program:
// a clear message, the promised exit status, nothing of the user's lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "support/answers.h"
#include "support/program.h"

namespace norvel {
namespace {

using testing::AnswerInTurn;
using testing::Configure;
using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::RunPiped;
using testing::TempDir;
using testing::Tmux;
using testing::Unprivileged;
using testing::WriteFile;

// Counts CR LF pairs only: the search resumes two bytes past each hit, and text after the last
// pair adds nothing, so "a\r\nb" gives 1.
std::size_t CountLines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

// Each case is written as IN.IDX and run with the same settings. The line count is then read back
// from CAT.TXT and must agree with the index, the closing message and, where one is given, the
// expected number.
TEST(Robustness, AwkwardInputFilesConvertLineForLine) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  std::string garbage;
  // 7919 % 256 is 239, which is odd, so each 256 steps in a row reach every byte value once. The
  // value 26 (^Z) becomes 0, because a ^Z ends the import early, as the case with one in the
  // middle shows.
  for (int i = 0; i < 3000; ++i)
    garbage.push_back(static_cast<char>((i * 7919) % 256 == 26 ? 0 : (i * 7919) % 256));
  struct Case {
    const char* what;
    // The ^Z case splits its literal because a hex escape takes every hex digit that follows:
    // "\x1ac" would be read as one number.
    std::string bytes;
    // Lines expected in CAT.TXT, where an unended last line counts too. The value -1, cast to the
    // largest size_t, means that no number is fixed beforehand.
    std::size_t lines;
  } cases[] = {
      {"empty", "", 0},
      {"no line end at the end", "a\r\nb", 2},
      {"LF only", "a\nb\nc\n", 3},
      {"CR only", "a\rb\r", 2},
      {"^Z in the middle",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       2},
      {"lines of 10,000 characters", std::string(10000, 'x') + "\r\n" + std::string(10000, 'y'), 2},
      {"binary garbage with NUL bytes", garbage, static_cast<std::size_t>(-1)},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "IN.IDX", c.bytes);
    auto r = RunPiped(dir, "./norvel");
    EXPECT_EQ(r.status, 0) << c.what;
    std::size_t imported = CountLines(ReadFile(dir / "CAT.TXT"));
    // The index holds four line ends more than the import, even for the empty file: 0 there and 4
    // here.
    EXPECT_EQ(CountLines(ReadFile(dir / "LIGHT.IDX")), imported + 4) << c.what;
    if (c.lines != static_cast<std::size_t>(-1)) {
      EXPECT_EQ(imported, c.lines) << c.what;
    }
    EXPECT_NE(r.out.find(std::to_string(imported) + " lines have been processed into files"),
              std::string::npos)
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), c.bytes) << c.what;
    // At most 270 bytes per imported line, so the two lines of 10,000 characters may give no more
    // than 540 bytes.
    EXPECT_LE(ReadFile(dir / "CAT.TXT").size(), (imported) * (13 + 255 + 2)) << c.what;
  }
}

TEST(Robustness, InputThatCannotBeRead) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  std::string program = CopyProgram(dir);
  // The output folder is writable for everyone, so a missing CAT.TXT comes from the refused input
  // and not from a folder closed to the user.
  std::filesystem::create_directory(dir / "out");
  ::chmod((dir / "out").c_str(), 0777);
  std::filesystem::create_directory(dir / "FOLDER.IDX");
  WriteFile(dir / "SECRET.IDX", "a\r\n");
  ::chmod((dir / "SECRET.IDX").c_str(), 0);
  for (const char* input : {"FOLDER.IDX", "SECRET.IDX"}) {
    Configure(program, std::string(input) + " Y out/CAT.TXT N <NONE> KEEP 10");
    // File mode 0 does not stop root from reading, so SECRET.IDX is a real test only for a user
    // without root's rights.
    auto r = RunPiped(dir, Unprivileged("./norvel"));
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_NE(r.out.find(std::string("Error: input file (") + input + ") not found!"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(Exists(dir / "out/CAT.TXT"));
  }
}

// told before the failure, then the run-time error, as the last line.
TEST(Robustness, TheErrorLineFollowsWhatWasToldInOneLogFile) {
  struct Case {
    const char* what;
    const char* program;   // where the copy is
    const char* settings;  // empty: the dialog, and the executable cannot be replaced
    const char* told;      // the last thing told before the failure
    const char* error;
  } cases[] = {
      {"an executable in a folder the user cannot write", "ro/norvel", "", "/? for help",
       "norvel: cannot replace '"},
      {"an output folder that does not exist", "norvel", "IN.IDX N <NONE> Y none/LIGHT.IDX KEEP 10",
       "/? for help", "norvel: cannot create 'none/LIGHT.IDX'"},
      {"COPY done, the index in a write-protected folder", "norvel",
       "IN.IDX N <NONE> Y ro/LIGHT.IDX COPY 10", "ro/LIGHT.IDX copied to IN.IDX.",
       "norvel: cannot erase 'ro/LIGHT.IDX': Permission denied"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ro");
    std::string program = CopyProgram(dir, c.program);
    // Made beforehand because nothing can be created in ro once it is 0555. An existing file there
    // can still be written by its owner but not erased, which is how the COPY case gets as far as
    // its last step.
    WriteFile(dir / "ro/LIGHT.IDX", "");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    // Files made by root would belong to root, so they are handed to user 65534. This comes before
    // ro loses its write permission, as does Configure.
    if (::geteuid() == 0) {
      for (const char* name : {c.program, "ro/LIGHT.IDX", "IN.IDX"}) {
        ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
      }
    }
    const bool dialog = c.settings[0] == '\0';
    if (!dialog) Configure(program, c.settings);
    ::chmod(dir.path().c_str(), 0777);
    ::chmod((dir / "ro").c_str(), 0555);
    // The write permission on ro comes back right after the run, since without it only root could
    // remove what the folder holds.
    auto r = RunPiped(dir, Unprivileged("./" + std::string(c.program) + (dialog ? " c" : "")));
    ::chmod((dir / "ro").c_str(), 0755);
    const std::size_t told = r.out.find(c.told);
    const std::size_t runtime = r.out.find("Runtime error");
    const std::size_t error = r.out.find(c.error);
    // These three must stop the test: a text not found gives npos, the largest size_t, and a
    // missing error would then pass as coming after the run-time error.
    ASSERT_NE(told, std::string::npos) << c.what << "\n" << r.out;
    ASSERT_NE(runtime, std::string::npos) << c.what << "\n" << r.out;
    ASSERT_NE(error, std::string::npos) << c.what << "\n" << r.out;
    EXPECT_LT(told, runtime) << c.what << "\n" << r.out;
    EXPECT_LT(runtime, error) << c.what << "\n" << r.out;
    // Only standard error's own lines (the reason, a hint) after it.
    std::istringstream after(r.out.substr(r.out.find('\n', error) + 1));
    for (std::string line; std::getline(after, line);) {
      // rfind with position 0 can match only at the start of the line, so this asks for the
      // prefix.
      EXPECT_EQ(line.rfind("norvel: ", 0), 0u) << c.what << ": told last\n" << r.out;
    }
  }
}

TEST(Robustness, StartedThroughASymlinkConfiguresTheRealFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  std::string program = dir / "real/norvel";
  std::filesystem::copy_file(NORVEL_BINARY, program);
  auto size = std::filesystem::file_size(program);
  std::filesystem::create_symlink(program, dir / "link");
  auto r = RunPiped(dir, "./link c", "IN.IDX\nn\nn\nk\n10\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  // The settings add exactly 150 bytes to the file behind the link. Had the link itself been
  // replaced, it would no longer be a symlink and the real file would have kept its size.
  EXPECT_EQ(std::filesystem::file_size(program), size + 150);
}

TEST(Robustness, ExecutableReplacedDuringTheDialog) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  tmux.Command("clear; ./norvel c; echo rc=$?");
  // The last entry only waits for its text and sends no key, so the dialog stands at its final
  // question while the file is exchanged below. The Enter comes after that.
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
  // The rename puts another file under the name, while the running program goes on from the old
  // one.
  std::filesystem::rename(dir / "replacement", program);
  tmux.Keys("Enter");
  // The typed command shows "rc=$?" on the screen, so only the echoed status can match.
  ASSERT_TRUE(tmux.WaitFor("rc=1")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Strange things happen - could not write config block. Abort!"),
            std::string::npos);
  EXPECT_TRUE(ReadFile(program) == fresh);
}

TEST(Robustness, CtrlCAndSigtermLeaveTheTerminalAndTheBlockAlone) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  std::string fifo = dir / "FEED.IDX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the FIFO does not block here. As long as this descriptor is
  // open, the program never sees an end of file and waits for more lines.
  int feed = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 10");
  std::string configured = ReadFile(program);
  Tmux tmux(dir.path());

  // During a conversion.
  tmux.Command("clear; stty -g > before; ./norvel; s=$?; stty -g > after1; echo rc1=$s");
  ASSERT_TRUE(tmux.WaitFor("Line 0"));
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += testing::kOneRecord;
  ASSERT_EQ(::write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(tmux.WaitFor("Line 100"));
  tmux.Keys("C-c");
  // More lines follow the Ctrl-C, and the FIFO stays open, so the run can't have ended because its
  // input did.
  ASSERT_EQ(::write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(tmux.WaitFor("rc1=255")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("^C"), std::string::npos);
  // stty -g prints the terminal's settings in one line, so equal files mean that the run left them
  // as they were.
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after1"));

  // During the dialog.
  tmux.Command("clear; ./norvel c; s=$?; stty -g > after2; echo rc2=$s");
  ASSERT_TRUE(tmux.WaitFor("file: FEED.IDX"));
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("rc2=255")) << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after2"));

  // SIGTERM in the dialog.
  tmux.Command(
      "clear; sh -c 'echo $$ > pid; exec ./norvel c'; s=$?; stty -g > after3; echo rc3=$s");
  // Until the screen is cleared, the last run's prompt is still on it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string screen;
  while (std::chrono::steady_clock::now() < until) {
    screen = tmux.Screen();
    if (screen.find("rc2=") == std::string::npos &&
        screen.find("file: FEED.IDX") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(screen.find("rc2="), std::string::npos) << screen;
  ::kill(std::stoi(ReadFile(dir / "pid")), SIGTERM);
  // The exec keeps the process number that sh wrote into pid, so the signal reaches norvel itself.
  // The shell reports death by SIGTERM as 128 + 15 = 143.
  ASSERT_TRUE(tmux.WaitFor("rc3=143")) << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after3"));
  // Compared as a bool, so that a failure doesn't print two whole executables. It covers all three
  // interrupted runs, since the copy was taken before the first.
  EXPECT_TRUE(ReadFile(program) == configured);
  ::close(feed);
}

}  // namespace
}  // namespace norvel
