#include "config/config_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/base/runtime.h"
#include "platform/files/file_identity.h"
#include "platform/terminal/console.h"
#include "platform/terminal/speaker.h"
#include "support/fault_hook.h"
#include "support/keys.h"
#include "support/screen.h"
#include "support/temp_dir.h"
#include "support/timed_keys.h"

namespace norvel {
namespace {

using namespace testing::keys;
using testing::ReadFile;
using testing::TempDir;
using testing::TestConsole;
using testing::TimedKeys;
using testing::WriteFile;

const std::string kImage(400, '\x90');

struct DialogRun {
  TempDir dir;
  TestConsole t;
  CountingSpeakerPort speaker;
  Machine machine{t.console, speaker};
  InputState input;
  ConfigState config;

  // `stored`: the settings already in the block (none when empty).
  DialogRun(const std::string& stored, const std::string& keys, int width = 80, int height = 40)
      : t(keys, width, height) {
    config.exe_path = dir / "norvel";
    WriteFile(config.exe_path, kImage);
    if (!stored.empty()) {
      auto storage = ConfigText(stored).ToStorage();
      AppendConfigBlock(config.exe_path, storage.data(), kConfigDataSize);
    }
    config.exe_file = PathId(config.exe_path);  // as the program finds itself
    LoadConfig(config);
  }
  bool Run() { return ConfigDialog(machine, input, config); }
  std::string Stored() {
    std::array<std::uint8_t, kConfigDataSize> storage{};
    if (!ReadConfigBlock(config.exe_path, storage.data(), kConfigDataSize)) return "(no block)";
    return ConfigText::FromStorage(storage.data()).str();
  }
  std::string Row(int n) { return t.screen.Row(n); }
};

TEST(ConfigDialog, FirstConfiguration) {
  // The output fields offer the folder of the path before them; a cursor
  // key keeps that text and typing goes on behind it.
  DialogRun run("", std::string("/data/in.idx") + kEnter + "y" + kEnd + "cat.txt" + kEnter + "y" +
                        kEnd + "idx.txt" + kEnter + "k" + "10" + kEnter);
  run.Run();
  const char* screen[] = {
      "This program has not yet been configured.",
      "",
      "Please enter complete path and filenames",
      "   * input (SIMIBM.IDX) file: /data/in.idx",
      "   * cataloger import file:   /data/cat.txt",
      "   * index file:              /data/idx.txt",
      "   * input file disposition:  KEEP",
      "   * DoedelDelay [0..255]     10",
      "",
      "Configuration data changed. Current settings are:",
      "\"/data/in.idx Y /data/cat.txt",
      " Y /data/idx.txt KEEP 10\"",
      "",
      "",
  };
  for (int i = 0; i < 14; ++i) EXPECT_EQ(run.Row(i + 1), screen[i]) << "row " << i + 1;
  EXPECT_EQ(run.t.console.CursorRow(), 15);
  EXPECT_EQ(run.config.config_string.str(), "/data/in.idx Y /data/cat.txt Y /data/idx.txt KEEP 10");
  EXPECT_EQ(run.Stored(), run.config.config_string.str());
  EXPECT_EQ(ReadFile(run.config.exe_path).size(), kImage.size() + 150);
}

TEST(ConfigDialog, DeclinedOutputAndDefaults) {
  // Import declined: "<none>", and the index folder comes from the input
  // path. Esc and an empty Enter never end a path field.
  DialogRun run("", std::string(kEnter) + "a\\b/in.idx" + kEsc + kEnter + "x" + "n" + "y" + kEnd +
                        "i" + kEnter + "x" + "r" + "$f" + kEsc + kEsc + "$ff" + kEnter);
  run.Run();
  EXPECT_EQ(run.Row(4), "   * input (SIMIBM.IDX) file: a\\b/in.idx");  // Esc redraws in place
  EXPECT_EQ(run.Row(5), "   * cataloger import file:   <none>");
  EXPECT_EQ(run.Row(6), "   * index file:              a\\b/i");
  EXPECT_EQ(run.Row(7), "   * input file disposition:  RENAME");
  EXPECT_EQ(run.Row(8), "   * DoedelDelay [0..255]     $ff");  // as typed, in place after Esc
  EXPECT_EQ(run.config.config_string.str(), "a\\b/in.idx N <NONE> Y a\\b/i RENAME 255");

  EXPECT_EQ(DirectoryDefault("in.idx").str(), "");
  EXPECT_EQ(DirectoryDefault("/a/b/c").str(), "/a/b/");
  EXPECT_EQ(DirectoryDefault("c:\\dos\\in").str(), "c:\\dos\\");
  EXPECT_EQ(DirectoryDefault("a\\b/c").str(), "a\\b/");
}

// Cursor keys whose bytes come 100 to 400 ms apart, as on a slow link, at
// every kind of question: each is the key it was sent as, so the settings
// come out as with keys that came whole. Such a key's Esc, taken as the
// Esc key while the rest was on its way, is taken back: the field goes on
// from where the key found it, the typed DoedelDelay included; at the
// disposition a Left is "K" (its scan code), KEEP, where its "D" would
// have chosen DELETE.
TEST(ConfigDialog, CursorKeysWhoseBytesComeSlowlyAreThoseKeys) {
  auto slow = [](const char* sequence, long long gap) {
    std::vector<TimedKeys::Step> steps;
    for (const char* b = sequence; *b != '\0'; ++b) steps.push_back({gap, std::string(1, *b)});
    return steps;
  };
  for (long long gap : {0LL, 100LL, 400LL}) {
    std::vector<TimedKeys::Step> steps = {{0, std::string("IN.IDZ") + kHome}};
    auto add = [&](std::vector<TimedKeys::Step> more) {
      steps.insert(steps.end(), more.begin(), more.end());
    };
    add(slow(kRight, gap));
    add(slow(kIns, gap));  // overwrite mode, which a restarted field would not be in
    add({{300, std::string("X") + kEnter + "n" + "n"}});
    add(slow(kLeft, gap));
    add({{300, "12"}});
    add(slow(kLeft, gap));
    add({{300, std::string("3") + kEnter}});

    TempDir dir;
    testing::ScreenSink screen(80, 40);
    TimedKeys keys(steps);
    Console console(screen, keys, 80, 40, 1, 1);
    CountingSpeakerPort speaker;
    Machine machine{console, speaker};
    InputState input;
    ConfigState config;
    config.exe_path = dir / "norvel";
    WriteFile(config.exe_path, kImage);
    config.exe_file = PathId(config.exe_path);
    LoadConfig(config);
    ASSERT_TRUE(ConfigDialog(machine, input, config)) << gap;
    EXPECT_EQ(config.config_string.str(), "IX.IDZ N <NONE> N <NONE> KEEP 132") << gap;
    EXPECT_EQ(screen.Row(4), "   * input (SIMIBM.IDX) file: IX.IDZ") << gap;
  }
}

TEST(ConfigDialog, ReconfigurationKeepsWithEnter) {
  DialogRun run("A/in Y A/cat N <NONE> KEEP 7", std::string(kEnter) + "y" + kEnter + kEnter + "y" +
                                                    kEnd + "idx" + kEnter + "d" + kEnter + kEnter);
  std::size_t size = ReadFile(run.config.exe_path).size();
  run.Run();
  EXPECT_EQ(run.Row(1), "Reconfiguration has been requested.");
  EXPECT_EQ(run.Row(3), "Please enter complete path and filenames  ( <return> for no change)");
  EXPECT_EQ(run.Row(8), "   * DoedelDelay [0..255]     7");
  // The previous "N" offers the folder of the import path, not a path.
  EXPECT_EQ(run.Stored(), "A/in Y A/cat Y A/idx DELETE 7");
  EXPECT_EQ(ReadFile(run.config.exe_path).size(), size);
}

// A question that scrolled the screen (it wrapped on the bottom row) is
// still overwritten where it now stands: no piece of it is left behind.
TEST(ConfigDialog, QuestionsThatScrolledAreOverwrittenWhereTheyStand) {
  DialogRun run("IN.IDX Y CAT.TXT N <NONE> KEEP 10",
                std::string(kEnter) + "y" + kEnter + kEnter + "n", 40, 7);
  EXPECT_THROW(run.Run(), KeyboardEnded);  // at the disposition
  const std::string screen = run.t.screen.Text();
  EXPECT_EQ(screen.find("cataloger? [y,n]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("index file? [y,n]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("   * cataloger import file:   CAT.TXT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("   * index file:              <none>"), std::string::npos) << screen;
}

// A path field that goes on in the next row (a window narrower than the
// question and its field): Enter with the cursor in the field's first row
// ends the line below the field, so that the next question leaves the rest
// of the answer standing.
TEST(ConfigDialog, AnAnswerInTwoRowsIsLeftWhole) {
  const std::string path = "/archive/simtel/msdos/index/SIMIBM.IDX";
  DialogRun run("", path + kHome + kEnter + "n" + "n" + "k" + "1" + kEnter, 40, 25);
  run.Run();
  const std::string screen = run.t.screen.Text();
  const std::string label = "   * input (SIMIBM.IDX) file: ";
  EXPECT_NE(screen.find(label + path.substr(0, 10) + "\n" + path.substr(10) + "\n" +
                        "   * cataloger import file:   <none>"),
            std::string::npos)
      << screen;
}

TEST(ConfigDialog, CorruptedSettingsAreRewrittenFromNothing) {
  DialogRun run("A Y B", std::string("in") + kEnter + "n" + "n" + "c" + "7" + kEnter);
  EXPECT_EQ(run.config.status, kStatusCorrupted);
  std::size_t size = ReadFile(run.config.exe_path).size();
  run.Run();
  EXPECT_EQ(run.Row(1), "The configuration data is corrupted.");
  EXPECT_EQ(run.Row(3), "Please enter complete path and filenames");  // no defaults to keep
  EXPECT_EQ(run.Stored(), "in N <NONE> N <NONE> COPY 7");
  EXPECT_EQ(ReadFile(run.config.exe_path).size(), size);  // rewritten in place
}

// The block is there but could not be read: the dialog says so, spelt
// right, and writes the block anew.
TEST(ConfigDialog, UnreadableSettingsAreRewritten) {
  DialogRun run("A Y B Y C KEEP 1", std::string("in") + kEnter + "n" + "n" + "k" + "7" + kEnter);
  run.config.status = kStatusReadError;
  run.Run();
  EXPECT_EQ(run.Row(1),
            "An error occurred reading the config block. We'll try to write a new one.");
  EXPECT_EQ(run.Stored(), "in N <NONE> N <NONE> KEEP 7");
}

TEST(ConfigDialog, LongestSettingsFitExactly) {
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  DialogRun run("", a + kEnter + "y" + b + kEnter + "y" + c + kEnter + "r" + "255" + kEnter);
  run.Run();
  std::string expected = a + " Y " + b + " Y " + c + " RENAME 255";
  EXPECT_EQ(expected.size(), 137u);
  EXPECT_EQ(run.Stored(), expected);
}

TEST(ConfigDialog, BlockGoneBeforeTheRewrite) {
  DialogRun run("A Y B Y C KEEP 10", std::string(kEnter) + "n" + "n" + "k" + kEnter + kEnter);
  WriteFile(run.config.exe_path, kImage);  // another program replaced the file meanwhile
  EXPECT_FALSE(run.Run());
  EXPECT_NE(
      run.t.screen.Text().find("Strange things happen - could not write config block. Abort!"),
      std::string::npos);
  EXPECT_EQ(run.t.screen.bells, 3);  // three sweeps
  EXPECT_EQ(run.t.screen.Text().find("Current settings are:"), std::string::npos);
  EXPECT_EQ(ReadFile(run.config.exe_path), kImage);
}

// The settings are said to be stored only once they are: where the room
// for them is taken during the dialog (the disk filled up), no summary
// stands above the failure.
TEST(ConfigDialog, NoSummaryOfSettingsThatWereNotStored) {
  for (const char* stored : {"A Y B Y C KEEP 10", ""}) {
    DialogRun run(stored, std::string("IN") + kEnter + "n" + "n" + "k" + "10" + kEnter);
    const std::string before = ReadFile(run.config.exe_path);
    {
      // From the last question on: the room was there when the dialog began.
      testing::ScopedFaultHook hook([&run](IoOp op, std::string_view) {
        const bool asked = run.t.screen.Text().find("DoedelDelay") != std::string::npos;
        return asked && (op == IoOp::kWrite || op == IoOp::kCreate) ? ENOSPC : 0;
      });
      EXPECT_THROW(run.Run(), IoFailure) << stored;
    }
    const std::string screen = run.t.screen.Text();
    EXPECT_NE(screen.find("DoedelDelay [0..255]     10"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Current settings are:"), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(run.config.exe_path), before) << stored;
  }
}

// Another file moved into the executable's name during the dialog, a
// configured copy or a text of the user's: it keeps its bytes.
TEST(ConfigDialog, AnotherFileInTheExecutablesNameIsLeftAlone) {
  for (const char* stored : {"A Y B Y C KEEP 10", ""}) {
    DialogRun run(stored, std::string("IN") + kEnter + "n" + "n" + "k" + "10" + kEnter);
    const std::string other = stored[0] != '\0' ? ReadFile(run.config.exe_path) : "my notes\n";
    WriteFile(run.dir / "other", other);
    std::filesystem::rename(run.dir / "other", run.config.exe_path);
    EXPECT_FALSE(run.Run()) << stored;
    EXPECT_NE(run.t.screen.Text().find("Strange things happen"), std::string::npos);
    EXPECT_EQ(ReadFile(run.config.exe_path), other) << stored;
  }
}

// The program moved away and a link to it put in its name: the name is no
// longer the program's own file, and the link must stay a link (a rename
// over the name would replace the link with a copy).
TEST(ConfigDialog, ALinkInTheExecutablesNameIsLeftAlone) {
  for (const char* stored : {"A Y B Y C KEEP 10", ""}) {
    DialogRun run(stored, std::string("IN") + kEnter + "n" + "n" + "k" + "10" + kEnter);
    const std::string moved = run.dir / "moved";
    const std::string before = ReadFile(run.config.exe_path);
    std::filesystem::rename(run.config.exe_path, moved);
    std::filesystem::create_symlink("moved", run.config.exe_path);
    EXPECT_FALSE(run.Run()) << stored;
    EXPECT_NE(run.t.screen.Text().find("Strange things happen"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(run.config.exe_path)) << stored;
    EXPECT_EQ(ReadFile(moved), before) << stored;
  }
}

}  // namespace
}  // namespace norvel
