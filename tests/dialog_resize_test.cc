// The dialog in a real terminal whose window changes width while a
// question waits: each line in progress is drawn again whole, no stale copy
// left, the answer where it belongs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/answers.h"
#include "support/program.h"
#include "support/same_text.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::AnswerInTurn;
using testing::CopyProgram;
using testing::ReadFile;
using testing::TempDir;
using testing::Tmux;

// Waits until the terminal got more from the program (`file` records it)
// than `seen` bytes, and among it an erased row or rows: the program has
// drawn its row again after a change.
bool WaitForRedraw(const std::string& file, std::size_t& seen) {
  for (int i = 0; i < 400; ++i) {
    const std::string all = ReadFile(file);
    const std::size_t erased = std::min(all.find("\x1b[K", seen), all.find("\x1b[J", seen));
    if (erased != std::string::npos) {
      seen = all.size();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A terminal that re-wraps its rows (tmux) moves the part of a prompt
// beyond a narrower width to a row of its own and joins it back when the
// window is widened: the prompt, and a path field, are drawn again whole,
// and once answered no copy of either is left.
TEST(DialogResize, APromptNarrowedAndWidenedLeavesNoCopy) {
  for (const std::vector<int>& widths :
       std::vector<std::vector<int>>{{39, 80}, {30, 80}, {20, 50, 80}}) {
    SCOPED_TRACE(widths.front());
    TempDir dir;
    std::string program = CopyProgram(dir);
    testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
    Tmux tmux(dir.path());
    const std::string bytes = dir / "pane.bin";
    tmux.Command("seq 3; ./norvel c; echo rc=$?");
    ASSERT_TRUE(tmux.WaitFor("file: IN.IDX")) << tmux.Screen();
    tmux.Record(bytes);
    std::size_t seen = 0;
    auto narrow_and_widen = [&] {
      for (int width : widths) {
        tmux.Resize(width, 25);
        ASSERT_TRUE(WaitForRedraw(bytes, seen)) << width << "\n" << tmux.Screen();
      }
    };
    narrow_and_widen();
    ASSERT_TRUE(AnswerInTurn(tmux, {{"", "OUT.IDX", "Enter"},
                                    {"[y,n]", "n"},
                                    {"lightened index file? [y,n]", "n"},
                                    {"[d/k/r/c]"}}));
    narrow_and_widen();
    ASSERT_TRUE(
        AnswerInTurn(tmux, {{"", "k"}, {"DoedelDelay [0..255]     10", "", "Enter"}, {"rc=0"}}));
    const std::string screen = tmux.History();
    EXPECT_EQ(screen.find("[d/k/r/c]"), std::string::npos) << screen;
    for (const char* row :
         {"\n   * input (SIMIBM.IDX) file: OUT.IDX\n", "\n   * input file disposition:  KEEP\n",
          "\n   * cataloger import file:   <none>\n"}) {
      const std::size_t at = screen.find(row);
      EXPECT_NE(at, std::string::npos) << row << screen;
      EXPECT_EQ(at, screen.rfind(row)) << row << screen;
    }
    EXPECT_EQ(screen.find("file: IN.IDX"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n1\n2\n3\n"), std::string::npos) << screen;
  }
}

// Waits until the terminal got more bytes from the program than `seen`.
bool WaitForMore(const std::string& file, std::size_t& seen) {
  for (int i = 0; i < 400; ++i) {
    const std::size_t size = ReadFile(file).size();
    if (size > seen) {
      seen = size;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A field's text that runs on past the cursor into the next row comes back
// whole when the window is widened, also when the Enter that follows draws
// nothing more. A window one column wide gives the line more rows than the
// window has: a key typed there must not end the run, and once the window
// is wide again the dialog goes on to its end.
TEST(DialogResize, AFieldsLineNarrowedBelowItsTextComesBackWhole) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path());
  const std::string bytes = dir / "pane.bin";
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c; echo rc=$?")) << tmux.Screen();
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ASSERT_TRUE(AnswerInTurn(tmux, {{"file: IN.IDX", text}, {"file: " + text, "", "Home"}}));
  for (int i = 0; i < 100 && tmux.CursorAt().first != 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tmux.Record(bytes);
  std::size_t seen = 0;
  for (int width : {50, 80}) {
    tmux.Resize(width, 25);
    ASSERT_TRUE(WaitForRedraw(bytes, seen)) << width << "\n" << tmux.Screen();
  }
  ASSERT_TRUE(AnswerInTurn(tmux, {{"", "", "Enter"}, {"[y,n]", "y"}, {"import file:", "C.TXT"}}));
  ASSERT_TRUE(tmux.WaitFor("import file:   C.TXT")) << tmux.Screen();
  tmux.Resize(1, 25);
  ASSERT_TRUE(WaitForRedraw(bytes, seen)) << tmux.Screen();
  tmux.Type("X");
  ASSERT_TRUE(WaitForMore(bytes, seen)) << tmux.Screen();
  tmux.Resize(80, 25);
  ASSERT_TRUE(WaitForRedraw(bytes, seen)) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"", "", "End Enter"},
                                  {"lightened index file? [y,n]", "n"},
                                  {"[d/k/r/c]", "k"},
                                  {"DoedelDelay [0..255]     10", "", "Enter"},
                                  {"rc="}}));
  EXPECT_TRUE(tmux.WaitFor("rc=0")) << tmux.Screen();
  const std::string shown = tmux.History();
  EXPECT_NE(shown.find("\n   * input (SIMIBM.IDX) file: " + text + "\n"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\n   * cataloger import file:   C.TXTX\n"), std::string::npos) << shown;
}

// In a window narrower than its label a field starts in the line's second
// row; widened, the line is one row again, and the field's keys must land
// behind the label there, not where the field began before.
TEST(DialogResize, AFieldThatBeganOnAWrappedRowFollowsAWiderWindow) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::Configure(program, "IN.IDX N <NONE> N <NONE> KEEP 10");
  Tmux tmux(dir.path(), 25);
  const std::string bytes = dir / "pane.bin";
  ASSERT_TRUE(tmux.ClearAndRun("./norvel c; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("ile: IN.IDX")) << tmux.Screen();
  tmux.Record(bytes);
  std::size_t seen = 0;
  tmux.Resize(80, 25);
  ASSERT_TRUE(WaitForRedraw(bytes, seen)) << tmux.Screen();
  ASSERT_TRUE(AnswerInTurn(tmux, {{"", "OUT.IDX", "Enter"},
                                  {"[y,n]", "n"},
                                  {"lightened index file? [y,n]", "n"},
                                  {"[d/k/r/c]", "k"},
                                  {"DoedelDelay [0..255]     10", "", "Enter"},
                                  {"rc=0"}}));
  const std::string shown = tmux.History();
  EXPECT_NE(shown.find("\n   * input (SIMIBM.IDX) file: OUT.IDX\n"), std::string::npos) << shown;
}

}  // namespace
}  // namespace norvel
