// Input files that are awkward or cannot be read, through the real
// program: converted line for line or refused with a clear message, the
// input never changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>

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

// Counts CR LF pairs only, stepping past both bytes of each; a lone CR or LF adds nothing, nor
// does text after the last pair, so "a\r\nb" gives 1.
std::size_t CountLines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

TEST(InputFile, AwkwardInputFilesConvertLineForLine) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  std::string garbage;
  // 7919 is odd, so the low byte runs through all 256 values every 256 steps. 26 becomes NUL
  // because a ^Z ends the input, as the "^Z in the middle" case shows, and would cut the garbage
  // short.
  for (int i = 0; i < 3000; ++i)
    garbage.push_back(static_cast<char>((i * 7919) % 256 == 26 ? 0 : (i * 7919) % 256));
  struct Case {
    const char* what;
    std::string bytes;
    // The cast -1 marks a case with no fixed count; its outputs need only agree with each other.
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
  // The runs share one directory, so each must replace the last one's outputs: after 2 lines, the
  // LF case expects 3, not 5.
  for (const auto& c : cases) {
    WriteFile(dir / "IN.IDX", c.bytes);
    auto r = RunPiped(dir, "./norvel");
    EXPECT_EQ(r.status, 0) << c.what;
    std::size_t imported = CountLines(ReadFile(dir / "CAT.TXT"));
    // Four lines come on top of the imported ones even for empty input: 0 gives 4.
    EXPECT_EQ(CountLines(ReadFile(dir / "LIGHT.IDX")), imported + 4) << c.what;
    if (c.lines != static_cast<std::size_t>(-1)) {
      EXPECT_EQ(imported, c.lines) << c.what;
    }
    EXPECT_NE(r.out.find(std::to_string(imported) + " lines have been processed into files"),
              std::string::npos)
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), c.bytes) << c.what;
    // At most 270 bytes a line, so the two lines of 10,000 characters must shrink to 540 bytes or
    // less.
    EXPECT_LE(ReadFile(dir / "CAT.TXT").size(), (imported) * (13 + 255 + 2)) << c.what;
  }
}

TEST(InputFile, InputThatCannotBeRead) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  std::string program = CopyProgram(dir);
  // Open to every user, so that a missing CAT.TXT can't be put down to a directory the
  // unprivileged run may not write in.
  std::filesystem::create_directory(dir / "out");
  ::chmod((dir / "out").c_str(), 0777);
  std::filesystem::create_directory(dir / "FOLDER.IDX");
  WriteFile(dir / "SECRET.IDX", "a\r\n");
  ::chmod((dir / "SECRET.IDX").c_str(), 0);
  for (const char* input : {"FOLDER.IDX", "SECRET.IDX"}) {
    Configure(program, std::string(input) + " Y out/CAT.TXT N <NONE> KEEP 10");
    // Root would read a file of mode 0 all the same, so the run gives up its privileges.
    auto r = RunPiped(dir, Unprivileged("./norvel"));
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_NE(r.out.find(std::string("Error: input file (") + input + ") not found!"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(Exists(dir / "out/CAT.TXT"));
  }
}

}  // namespace
}  // namespace norvel
