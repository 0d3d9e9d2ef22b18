// The dialog as a user meets it: typed key by key in a real terminal, and
// answered from a pipe.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "config/config_block.h"
#include "config/config_string.h"
#include "strings/short_string.h"
#include "support/answers.h"
#include "support/program.h"
#include "support/same_text.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::AnswerInTurn;
using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::RunPiped;
using testing::SourceFile;
using testing::TempDir;
using testing::Tmux;
using testing::WriteFile;

std::string StoredSettings(const std::string& program) {
  std::array<std::uint8_t, kConfigDataSize> storage{};
  if (!ReadConfigBlock(program, storage.data(), kConfigDataSize)) return "(no block)";
  return ConfigText::FromStorage(storage.data()).str();
}

// With the output in a file (`./norvel > first.log`, `./norvel c > file`)
// the dialog is drawn on the terminal its keys are typed on, as a password
// prompt is, Ctrl-C there too; the file gets the run's own text (banner,
// report, disposition, errors), plain.
TEST(DialogRun, ADialogIsSeenWhereItsKeysAreTyped) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel > first.log; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(
      tmux, {{"This program has not yet been configured."}, {"* input (SIMIBM.IDX) file:"}}));
  // While the dialog waits on the terminal, the file holds what came
  // before it: a run ended by a hang-up or a kill there loses no line.
  EXPECT_NE(ReadFile(dir / "first.log").find("Simtel20 index lightener"), std::string::npos);
  ASSERT_TRUE(AnswerInTurn(tmux, {{"", "SIMIBM.IDX", "Enter"},
                                  {"[y,n]", "y"},
                                  {"* cataloger import file:", "CAT.TXT", "Enter"},
                                  {"* create lightened index file? [y,n]", "n"},
                                  {"[d/k/r/c]", "d"},
                                  {"* DoedelDelay [0..255]", "10", "Enter"},
                                  {"rc=0"}}));
  EXPECT_NE(tmux.Screen().find("\"SIMIBM.IDX Y CAT.TXT"), std::string::npos) << tmux.Screen();
  const std::string log = ReadFile(dir / "first.log");
  for (const char* text :
       {"Simtel20 index lightener", "300 lines have been processed into file CAT.TXT",
        "SIMIBM.IDX deleted."}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
  EXPECT_EQ(log.find("not yet been configured"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;

  ASSERT_TRUE(tmux.ClearAndRun("./norvel c > file; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: SIMIBM.IDX")) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("^C"), std::string::npos) << tmux.Screen();
  // Drawn in the run's colour; the shell's own colour is back after it.
  const std::string coloured = tmux.Screen(true);
  const std::size_t green = coloured.find("\x1b[92m"), end = coloured.find("rc=255");
  ASSERT_LT(green, end) << coloured;
  const std::size_t reset = coloured.find_first_of("\x1b", coloured.rfind("\x1b[92m", end) + 1);
  EXPECT_LT(reset, end) << coloured;
  EXPECT_EQ(ReadFile(dir / "file").find("^C"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "file").find('\x1b'), std::string::npos);
}

// `./norvel c > log &`: the dialog's first key read stops the job until
// `fg`. Up to then nothing of the dialog has been drawn, and nothing moves
// the shell's cursor: what the user types next stands behind the prompt.
TEST(DialogRun, ADialogStartedInTheBackgroundLeavesTheShellsRowAlone) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  const std::string bytes = dir / "pane.bin";
  ASSERT_TRUE(tmux.Clear()) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("$"));
  tmux.Record(bytes);
  tmux.Command("./norvel c > log &");
  // The stop gives the cursor back first.
  ASSERT_NE(testing::RecordingUpTo(bytes, "\x1b[?25h").find("\x1b[?25h"), std::string::npos);
  tmux.Type("fg");
  ASSERT_TRUE(tmux.WaitFor("fg")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("\n$ fg"), std::string::npos) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX")) << tmux.Screen();
  tmux.Keys("C-c");
  tmux.Command("echo rc=$?");
  EXPECT_TRUE(tmux.WaitFor("rc=255")) << tmux.Screen();
}

TEST(DialogRun, FirstRunTypedInATerminalThenReconfigured) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  auto fresh_size = std::filesystem::file_size(program);
  WriteFile(dir / "SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(
      tmux, {
                {"This program has not yet been configured."},
                // Input path: a typo mended with Backspace, a letter put right in
                // overwrite mode, and a blank that the field refuses.
                {"* input (SIMIBM.IDX) file:", "SIMXBM.IDZ", "BSpace"},
                {"", " X", "Home Right Right Right IC"},
                {"", "I"},
                {"file: SIMIBM.IDX", "", "Enter"},
                {"[y,n]", "xy"},  // keys outside the choice are ignored
                {"* cataloger import file:", "CAT.TXT", "Enter"},
                {"* create lightened index file? [y,n]", "Y"},
                {"* index file:", "WRONG", "DC"},  // Del clears the whole field
                {"", "LIGHT.IDX", "Left Left Left Left Enter"},
                {"[d/k/r/c]", "k"},
                {"* DoedelDelay [0..255]", "300", "Enter"},  // out of range: the field opens again
                {"", "10", "Enter"},
                {"rc=0"},
            }));

  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("   * input (SIMIBM.IDX) file: SIMIBM.IDX\n"
                        "   * cataloger import file:   CAT.TXT\n"
                        "   * index file:              LIGHT.IDX\n"
                        "   * input file disposition:  KEEP\n"
                        "   * DoedelDelay [0..255]     10\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("300 lines have been processed into files CAT.TXT"), std::string::npos)
      << screen;
  EXPECT_EQ(std::filesystem::file_size(program), fresh_size + 150);
  EXPECT_EQ(StoredSettings(program), "SIMIBM.IDX Y CAT.TXT Y LIGHT.IDX KEEP 10");
  EXPECT_TRUE(testing::SameText(ReadFile(dir / "LIGHT.IDX"),
                                SourceFile("tests/golden/SIMIBM.index.expected")));
  EXPECT_TRUE(testing::SameText(ReadFile(dir / "CAT.TXT"),
                                SourceFile("tests/golden/SIMIBM.import.expected")));

  // "c": the stored settings are the defaults; the block is rewritten in
  // place and nothing is converted.
  std::filesystem::remove(dir / "CAT.TXT");
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {
                                     {"Reconfiguration has been requested."},
                                     {"file: SIMIBM.IDX", "", "Enter"},
                                     {"[y,n]", "y"},
                                     {"import file:   CAT.TXT", "", "Enter"},
                                     {"lightened index file? [y,n]", "n"},
                                     {"[d/k/r/c]", "d"},
                                     {"DoedelDelay [0..255]     10", "", "Enter"},
                                     {"rc=0"},
                                 }));
  EXPECT_EQ(StoredSettings(program), "SIMIBM.IDX Y CAT.TXT N <NONE> DELETE 10");
  EXPECT_EQ(std::filesystem::file_size(program), fresh_size + 150);
  EXPECT_FALSE(Exists(dir / "CAT.TXT"));
  EXPECT_TRUE(Exists(dir / "SIMIBM.IDX"));
}

TEST(DialogRun, FirstRunAnsweredFromAPipe) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  auto fresh_size = std::filesystem::file_size(program);
  std::filesystem::create_directory(dir / "data");
  WriteFile(dir / "data/SIMIBM.IDX", SourceFile("examples/SIMIBM.IDX"));

  // Input ends before the last answer: nothing is stored.
  auto cut = RunPiped(dir, "./norvel", "data/SIMIBM.IDX\ny");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("Error: end of keyboard input, nothing was saved."), std::string::npos)
      << cut.out;
  EXPECT_EQ(std::filesystem::file_size(program), fresh_size);

  // The folder default stands in the output fields; a typed first key
  // replaces it, so full paths are typed again.
  auto r = RunPiped(dir, "./norvel", "data/SIMIBM.IDX\nydata/CAT.TXT\nydata/IDX.TXT\nk10\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Configuration data changed. Current settings are:\n"
                       "\"data/SIMIBM.IDX Y data/CAT.TXT\n"
                       " Y data/IDX.TXT KEEP 10\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("300 lines have been processed into files data/CAT.TXT\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_TRUE(testing::SameText(ReadFile(dir / "data/IDX.TXT"),
                                SourceFile("tests/golden/SIMIBM.index.expected")));
  EXPECT_EQ(std::filesystem::file_size(program), fresh_size + 150);

  // Configured now: a bare run converts without asking.
  auto again = RunPiped(dir, "./norvel");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out.find("configured"), std::string::npos) << again.out;
}

// One answer per line, or a choice and the next path on one line: both
// store what the script meant.
TEST(DialogRun, ScriptedAnswersAreLines) {
  TempDir dir;
  struct Case {
    const char* before;  // the settings already stored, if any
    const char* keys;
    const char* stored;
  } cases[] = {
      {"", "data/in.idx\ny\ndata/imp.txt\ny\ndata/idx.txt\nk\n9\n",
       "data/in.idx Y data/imp.txt Y data/idx.txt KEEP 9"},
      {"", "SIMIBM.IDX\nySIMIBM.CAT\nySIMIBM.LST\nk10\n",
       "SIMIBM.IDX Y SIMIBM.CAT Y SIMIBM.LST KEEP 10"},
      // An empty line of its own accepts a proposed path.
      {"", "a/in.idx\r\ny\r\n\r\nn\r\nc\r\n7\r\n", "a/in.idx Y a/ N <NONE> COPY 7"},
      {"a/in.idx Y a/cat N <NONE> COPY 7", "\ny\n\ny\n\nr\n\n", "a/in.idx Y a/cat Y a/ RENAME 7"},
  };
  for (const auto& c : cases) {
    std::string program = CopyProgram(dir);
    if (*c.before != '\0') testing::Configure(program, c.before);
    auto r = RunPiped(dir, "./norvel c", c.keys);
    EXPECT_EQ(r.status, 0) << c.keys << "\n" << r.out;
    EXPECT_EQ(StoredSettings(program), c.stored) << c.keys;
  }
}

// From a pipe or a file nobody sees the fields: an answer they would
// change ends the dialog, and nothing is stored.
TEST(DialogRun, ScriptedAnswerThatDoesNotFitIsRefused) {
  TempDir dir;
  const std::string long_path(41, 'L');
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"a path of 41 characters", long_path + "\nnnk10\n"},
      {"a blank in a path", "IN.IDX\nyCAT TXT\nnk10\n"},
      {"a tab in a path", "IN\t.IDX\nnnk10\n"},
      {"a UTF-8 letter in a path", "IN\xc3\xa9.IDX\nnnk10\n"},
      {"a DoedelDelay out of range", "IN.IDX\nnnk300\n"},
      {"a DoedelDelay that is no number", "IN.IDX\nnnkten\n"},
  };
  for (const auto& c : cases) {
    std::string program = CopyProgram(dir);
    const std::string fresh = ReadFile(program);
    for (const char* run : {"./norvel c", "./norvel"}) {
      auto r = RunPiped(dir, run, c.keys, true);
      EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
      EXPECT_NE(r.out.find("\nError: an answer does not fit its field, nothing was saved.\n"),
                std::string::npos)
          << c.what << "\n"
          << r.out;
      EXPECT_EQ(r.err, "norvel: an answer does not fit its field, nothing was saved.\n") << c.what;
      EXPECT_EQ(r.out.find("Configuration data changed"), std::string::npos) << c.what;
      EXPECT_TRUE(ReadFile(program) == fresh) << c.what;
    }
  }
  // The same through a real pipe; 40 characters still fit.
  std::string program = CopyProgram(dir);
  auto piped = RunPiped(dir, "cat | ./norvel c", long_path + "\nnnk10\n");
  EXPECT_EQ(piped.status, 1) << piped.out;
  EXPECT_NE(piped.out.find("Error: an answer does not fit"), std::string::npos) << piped.out;
  auto fits = RunPiped(dir, "cat | ./norvel c", long_path.substr(1) + "\nnnk10\n");
  EXPECT_EQ(fits.status, 0) << fits.out;
  EXPECT_EQ(StoredSettings(program), long_path.substr(1) + " N <NONE> N <NONE> KEEP 10");
}

TEST(DialogRun, StoredInputPathNotFoundInATerminal) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::Configure(program, "Gone/Index.IDX Y CAT.TXT N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc=1")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Error: input file (Gone/Index.IDX) not found!"), std::string::npos);
  EXPECT_FALSE(Exists(dir / "CAT.TXT"));
}

// Keys from a pipe, output on the terminal: the program still learns where
// the terminal's cursor is, and writes on from there.
TEST(DialogRun, PipedKeysWithTheScreenOnATerminal) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("printf 'IN.IDX\\nnnk10\\n' | ./norvel c; echo rc=$?"))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_EQ(screen.rfind("\nNORVEL    Pelmarin.", 0), 0u)
      << screen;  // on row 2, under the blank line
  EXPECT_NE(screen.find("   * input file disposition:  KEEP\n"), std::string::npos) << screen;
}

// `su -c` and `setsid` start the program in a session of its own: the
// terminal is then none of the session's and its job control does not
// apply. The dialog draws its questions and reads its keys all the same,
// a cursor key whole (they come a line at a time, as the terminal's modes
// are not the program's to change there).
TEST(DialogRun, InASessionOfItsOwn) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("setsid -w ./norvel c; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"file: IN.IDX", "", "Home"},
                                  {"", "Q", "Enter"},
                                  {"cataloger? [y,n]", "n", "Enter"},
                                  {"lightened index file? [y,n]", "n", "Enter"},
                                  {"[d/k/r/c]", "k", "Enter"},  // its line end: Enter for 10
                                  {"rc=0"}}));
  EXPECT_EQ(StoredSettings(program), "QIN.IDX N <NONE> N <NONE> KEEP 10");
}

// The dialog as the very process of a terminal (`exec`, or the command
// of a tmux pane): its process group has no parent in the session, so the
// system drops a stop sent from outside. The terminal it gave back for the
// stop is taken again at once: keys one at a time, without echo, and the
// field drawn in the dialog's colour.
TEST(DialogRun, AStopTheSystemDropsGoesOnAtOnce) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("exec sh -c 'echo $$ > pid; exec ./norvel c'")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("file: IN.IDX")) << tmux.Screen();
  ASSERT_EQ(::kill(std::stoi(ReadFile(dir / "pid")), SIGTSTP), 0);
  tmux.Type("Q");
  ASSERT_TRUE(tmux.WaitFor("file: Q\n")) << tmux.Screen();
  // The key stands in the dialog's colour: the last colour set before it.
  const std::string screen = tmux.Screen(true);
  const std::size_t key = screen.find("file: Q");
  ASSERT_NE(key, std::string::npos) << screen;
  const std::size_t colour = screen.rfind("\x1b[", key);
  ASSERT_NE(colour, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(colour, 5), "\x1b[92m") << screen;
}

}  // namespace
}  // namespace norvel
