// Whole conversion runs of the real program on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/version.h"
#include "support/program.h"
#include "support/same_text.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::Configure;
using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::RunPiped;
using testing::SourceFile;
using testing::TempDir;
using testing::Tmux;
using testing::WriteFile;

const std::string kBanner = std::string("\nNORVEL    Pelmarin.   Version ") + norvel::kVersion +
                            "   30-Apr-1991\n"
                            "Simtel20 index lightener and cataloger export.   /? for help\n\n";

TEST(ConversionRun, SampleIndexMatchesTheCheckedOutputs) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  auto r = RunPiped(dir, "./norvel");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner +
                       "300 lines have been processed into files CAT.TXT\n"
                       "                                         LIGHT.IDX\n");
  EXPECT_TRUE(testing::SameText(ReadFile(dir / "CAT.TXT"),
                                SourceFile("tests/golden/SIMIBM.import.expected")));
  EXPECT_TRUE(testing::SameText(ReadFile(dir / "LIGHT.IDX"),
                                SourceFile("tests/golden/SIMIBM.index.expected")));
  EXPECT_EQ(ReadFile(dir / "SIMIBM.IDX"), SourceFile("examples/SIMIBM.IDX"));
}

TEST(ConversionRun, RedirectedReportLinesAreNotCut) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  std::string input = "an-index-with-a-rather-long-name-to-make-the-report-line-long.IDX";
  WriteFile(dir / input, SourceFile("examples/SIMIBM.IDX"));
  Configure(program, input + " Y CAT.TXT Y LIGHT.IDX RENAME 10");
  auto r = RunPiped(dir, "./norvel");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nLIGHT.IDX renamed to " + input + ".\n"), std::string::npos) << r.out;
}

// A closed descriptor 1 or 2 is not given to the first file the run opens.
TEST(ConversionRun, ClosedStandardDescriptorsReceiveNoFile) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Configure(program, "SIMIBM.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    std::string command = "cd " + testing::ShellQuote(dir.path()) + " && ./norvel " + closing;
    EXPECT_EQ(std::system(command.c_str()), 0) << closing;
    EXPECT_TRUE(ReadFile(dir / "CAT.TXT") == SourceFile("tests/golden/SIMIBM.import.expected"))
        << closing;
    EXPECT_TRUE(ReadFile(dir / "LIGHT.IDX") == SourceFile("tests/golden/SIMIBM.index.expected"))
        << closing;
  }
}

TEST(ConversionRun, SettingsDecideWhatIsMade) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  struct Case {
    std::string settings;
    bool import, index;
    std::string out;
  } cases[] = {
      {"IN.IDX y CAT.TXT Y LIGHT.IDX KEEP 300", false, true,
       "2 lines have been processed into file LIGHT.IDX\n"},
      {"  IN.IDX   Y CAT.TXT N <NONE> KEEP 0 ", true, false,
       "2 lines have been processed into file CAT.TXT\n"},
      {"IN.IDX N <NONE> N <NONE> KEEP 10", false, false,
       "Error: nothing to do. Check configuration!\n"},
      {"MISSING.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10", false, false,
       "Error: input file (MISSING.IDX) not found!\n"},
      {"IN.IDX Y ./IN.IDX N <NONE> KEEP 10", false, false,
       "Error: output file (./IN.IDX) is the input file!\n"},
      {"IN.IDX Y OUT.TXT Y ./OUT.TXT KEEP 10", false, false,
       "Error: import file and index file are the same (OUT.TXT)!\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "IN.IDX", "a\r\nb\r\n");
    std::filesystem::remove(dir / "CAT.TXT");
    std::filesystem::remove(dir / "LIGHT.IDX");
    std::filesystem::remove(dir / "OUT.TXT");
    Configure(program, c.settings);
    auto r = RunPiped(dir, "./norvel", {}, true);
    EXPECT_EQ(r.status, c.import || c.index ? 0 : 1) << c.settings;
    EXPECT_EQ(r.out, kBanner + c.out) << c.settings;
    // An error is told on standard error too, in the same words.
    EXPECT_EQ(r.err, c.out.rfind("Error: ", 0) == 0 ? "norvel: " + c.out.substr(7) : "")
        << c.settings;
    EXPECT_EQ(Exists(dir / "CAT.TXT"), c.import) << c.settings;
    EXPECT_EQ(Exists(dir / "LIGHT.IDX"), c.index) << c.settings;
    EXPECT_FALSE(Exists(dir / "OUT.TXT")) << c.settings;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), "a\r\nb\r\n") << c.settings;
  }
  // An argument other than c or ?: the stored settings are not even read.
  Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  auto r = RunPiped(dir, "./norvel x", {}, true);
  EXPECT_EQ(r.out, kBanner + "Error: nothing to do. Check configuration!\n");
  EXPECT_FALSE(Exists(dir / "CAT.TXT"));
}

TEST(ConversionRun, FileFailuresStopWithTheRuntimeError) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "IN.IDX", "a\r\nb\r\n");
  struct Case {
    std::string settings;
    int status;
    std::string report, stderr_line;
  } cases[] = {
      {"IN.IDX N <NONE> Y /dev/full KEEP 10", 101, "Runtime error 101 at 0004:001C.",
       "norvel: cannot write '/dev/full': No space left on device"},
      {"IN.IDX Y NO/SUCH/CAT.TXT N <NONE> KEEP 10", 3, "Runtime error 003 at 0002:0002.",
       "norvel: cannot create 'NO/SUCH/CAT.TXT': No such file or directory"},
      // The import file made before the index failed to open goes again.
      {"IN.IDX Y CAT.TXT Y NO/SUCH/LIST.TXT KEEP 10", 3, "Runtime error 003 at 0002:0002.",
       "norvel: cannot create 'NO/SUCH/LIST.TXT': No such file or directory"},
  };
  for (const auto& c : cases) {
    Configure(program, c.settings);
    auto r = RunPiped(dir, "./norvel");
    EXPECT_EQ(r.status, c.status) << c.settings;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.stderr_line), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), "a\r\nb\r\n");
    EXPECT_FALSE(Exists(dir / "CAT.TXT")) << c.settings;
  }
}

// Beyond the file size limit (ulimit -f) a write fails as on a full disk:
// no death by SIGXFSZ, the write's run-time error, the input kept.
TEST(ConversionRun, AFileSizeLimitIsTheWritesRuntimeError) {
  TempDir dir;
  Configure(CopyProgram(dir), "IN.IDX Y CAT.TXT N <NONE> DELETE 10");
  std::string input;
  for (int i = 0; i < 2000; ++i) input += testing::kOneRecord;  // 76 kB, the import 56 kB
  WriteFile(dir / "IN.IDX", input);
  auto r = RunPiped(dir, "sh -c 'ulimit -f 16 && exec ./norvel'");
  EXPECT_EQ(r.status, 101) << r.out;
  EXPECT_NE(r.out.find("Runtime error 101 at 0004:001B."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("norvel: cannot write 'CAT.TXT': File too large"), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(dir / "IN.IDX"), input);
}

TEST(ConversionRun, ProgressRowAndReportInATerminal) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  std::string fifo = dir / "FEED.IDX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so the program's opens do not wait for a writer.
  int feed = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // tmux must not inherit it
  ASSERT_GE(feed, 0);
  auto send = [&](int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += testing::kOneRecord;
    ASSERT_EQ(::write(feed, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  Configure(program, "FEED.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Line 0"));  // the screen reads without trailing blanks
  send(10);
  ASSERT_TRUE(tmux.WaitFor("Line 0  \\")) << tmux.Screen();  // the first step, column 9
  send(90);
  ASSERT_TRUE(tmux.WaitFor("Line 100\n")) << tmux.Screen();  // the spinner covered
  send(10);
  ASSERT_TRUE(tmux.WaitFor("Line 100  /")) << tmux.Screen();  // now in column 11
  ::close(feed);
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  std::string screen = tmux.Screen();
  const std::string head = "110 lines have been processed into files ";
  EXPECT_NE(screen.find(head + "CAT.TXT\n" + std::string(head.size(), ' ') + "LIGHT.IDX\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Line "), std::string::npos) << "the report replaces the row";
}

TEST(ConversionRun, ImportOnlyDeleteMessageStartsInTheNameColumn) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "IN.IDX", "a\r\n");
  Configure(program, "IN.IDX Y CAT.TXT N <NONE> DELETE 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("1 lines have been processed into file CAT.TXT\n"
                               "                                      IN.IDX deleted.\n"),
            std::string::npos)
      << tmux.Screen();
  EXPECT_FALSE(Exists(dir / "IN.IDX"));
  // The normal end brings back the terminal's own colour and the cursor.
  std::string coloured = tmux.Screen(true);
  EXPECT_NE(coloured.find("\x1b[39m"), std::string::npos) << coloured;
}

// With the import file alone and KEEP, the report leaves the cursor in
// the name column of an empty row below it; the run must not end there,
// or the shell's next line starts in that column.
TEST(ConversionRun, ImportOnlyKeepEndsWithTheCursorInColumnOne) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    std::string program = CopyProgram(dir);
    WriteFile(dir / "IN.IDX", "a\r\n");
    Configure(program, "IN.IDX Y CAT.TXT N <NONE> KEEP 10");
    Tmux tmux(dir.path());
    ASSERT_TRUE(tmux.ClearAndRun(std::string("TERM=") + term + " ./norvel; echo rc=$?"))
        << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("1 lines have been processed into file CAT.TXT\nrc=0\n"),
              std::string::npos)
        << tmux.Screen();
  }
}

TEST(ConversionRun, RuntimeErrorReportAndReasonBothStayOnScreen) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "IN.IDX", "a\r\n");
  Configure(program, "IN.IDX N <NONE> Y /dev/full KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc=101")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Runtime error 101 at 0004:001C.\n"
                        "norvel: cannot write '/dev/full': No space left on device\n"
                        "rc=101"),
            std::string::npos)
      << screen;
}

// Ctrl-Z in a conversion whose process group has no parent in its
// session (`exec norvel`, `xterm -e norvel`, a tmux pane's command): the
// system drops that stop, and the run goes on in front, its report drawn.
TEST(ConversionRun, CtrlZThatTheSystemDropsLeavesTheReportShown) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  const int feed = testing::HeldFifo(dir, "FEED.IDX");  // closing it ends the lines
  ASSERT_GE(feed, 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 1");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("exec sh -c './norvel; echo rc=$?; sleep 60'")) << tmux.Screen();
  const std::string lines(200, '\n');
  ASSERT_EQ(::write(feed, lines.data(), 100), 100);
  ASSERT_TRUE(tmux.WaitFor("Line 100")) << tmux.Screen();
  tmux.Keys("C-z");
  ASSERT_EQ(::write(feed, lines.data(), 150), 150);
  ::close(feed);
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("250 lines have been processed into file CAT.TXT"),
            std::string::npos)
      << tmux.Screen();
}

}  // namespace
}  // namespace norvel
