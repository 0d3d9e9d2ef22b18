// The program as a user meets it: banner, help, the nothing-to-do end, in
// a real terminal and with output into a file.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/version.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::Configure;
using testing::CopyProgram;
using testing::RunPiped;
using testing::TempDir;
using testing::Tmux;

const std::string kBannerLine =
    std::string("NORVEL    Pelmarin.   Version ") + norvel::kVersion + "   30-Apr-1991";
const char kHelp[] =
    "   Syntax: NORVEL [c | ?]\n"
    "\n"
    "   Possible parameter values:\n"
    "         c    (Re)Configure program\n"
    "         ?    Display this text\n";
const char kNothingToDo[] = "Error: nothing to do. Check configuration!";

TEST(CommandLine, HelpForAnyQuestionMarkAndNothingToDoOtherwise) {
  TempDir dir;
  CopyProgram(dir);
  for (const char* args : {"'?'", "/?", "-h?", "c?", "x '?'", "--version '?'"}) {
    auto r = RunPiped(dir, std::string("./norvel ") + args, {}, true);
    EXPECT_EQ(r.status, 0) << args;
    // The screen of old, whole and unchanged, behind the banner.
    EXPECT_EQ(r.out, std::string("\n") + kBannerLine +
                         "\nSimtel20 index lightener and cataloger export.   /? for help\n\n" +
                         kHelp + "\n\n\n")
        << args;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args;
    EXPECT_EQ(r.err, "") << args;
  }
  struct Case {
    const char* args;
    const char* first;  // the argument the hint names
  } cases[] = {{"x", "x"},   {"/h", "/h"},     {"a b", "a"},
               {"-H", "-H"}, {"'' ' x'", "x"}, {"--versio", "--versio"}};
  for (const auto& c : cases) {
    auto r = RunPiped(dir, std::string("./norvel ") + c.args, {}, true);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, std::string("\n") + kBannerLine +
                         "\nSimtel20 index lightener and cataloger export.   /? for help\n\n" +
                         kNothingToDo + "\n")
        << c.args;
    EXPECT_EQ(r.err, std::string("norvel: nothing to do. Check configuration!\n"
                                 "norvel: unknown argument '") +
                         c.first + "'; norvel --help shows the help\n")
        << c.args;
  }
}

// Arguments are the runs of bytes above the blank, whatever the shell made
// of them: an empty or blank argument is none, a blank inside one splits it.
TEST(CommandLine, ArgumentsAreRunsAboveTheBlank) {
  using Words = std::vector<std::string>;
  struct Case {
    Words given;
    Words words;
    CommandLine::Request request;
  } cases[] = {
      {{}, {}, CommandLine::kConvert},
      {{""}, {}, CommandLine::kConvert},
      {{" "}, {}, CommandLine::kConvert},
      {{"\t \n", "", "\x01"}, {}, CommandLine::kConvert},
      {{" --help "}, {"--help"}, CommandLine::kLinuxHelp},
      {{"x -h"}, {"x", "-h"}, CommandLine::kLinuxHelp},
      {{"-h?"}, {"-h?"}, CommandLine::kHelpScreen},
      {{"", "--version"}, {"--version"}, CommandLine::kVersion},
      {{"a\tb", " c"}, {"a", "b", "c"}, CommandLine::kConfigure},
      {{"\xe9\xe8"}, {"\xe9\xe8"}, CommandLine::kNothing},
      {{"--help--"}, {"--help--"}, CommandLine::kNothing},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& g : c.given) shown += "[" + g + "]";
    EXPECT_EQ(ArgumentWords(c.given), c.words) << shown;
    EXPECT_EQ(ReadCommandLine(c.given).request, c.request) << shown;
  }
  EXPECT_EQ(ReadCommandLine({" ", " x y"}).unknown, "x");
}

TEST(CommandLine, EmptyAndBlankArgumentsConvert) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  testing::WriteFile(dir / "IN.IDX", testing::kOneRecord);
  Configure(program, "IN.IDX Y CAT.TXT N LIGHT.IDX KEEP 10");
  for (const char* args : {"''", "' '", "'' '  '"}) {
    auto r = RunPiped(dir, std::string("rm -f CAT.TXT; ./norvel ") + args, {}, true);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.out.find("1 lines have been processed into file CAT.TXT"), std::string::npos)
        << args << "\n"
        << r.out;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_TRUE(testing::Exists(dir / "CAT.TXT")) << args;
  }
}

// The error line stands once in each file, pipe or terminal the user reads;
// the hint, which the console does not show, goes to standard error always.
TEST(CommandLine, AnErrorOncePerFile) {
  TempDir dir;
  CopyProgram(dir);
  const std::string hint = "norvel: unknown argument 'x'; norvel --help shows the help\n";
  struct Case {
    const char* redirection;
    int errors_in_log;  // "Error: ..." and "norvel: ..." lines in `log`
    bool told_apart;    // the "norvel: ..." copy went to `err`
  } cases[] = {
      {"> log 2>&1", 1, false},
      {"2>&1 | cat > log", 1, false},
      {"2>&1 > log | cat > err", 1, true},
      {"> log 2> err", 1, true},
  };
  for (const auto& c : cases) {
    auto r = RunPiped(dir, std::string("{ rm -f log err; ./norvel x ") + c.redirection +
                               "; cat log; echo [end]; cat err 2>/dev/null; }");
    std::size_t errors = 0;
    for (std::size_t at = r.out.find("nothing to do"); at != std::string::npos;
         at = r.out.find("nothing to do", at + 1)) {
      ++errors;
    }
    EXPECT_EQ(errors, c.errors_in_log + (c.told_apart ? 1 : 0)) << c.redirection << "\n" << r.out;
    std::string log = r.out.substr(0, r.out.find('['));
    EXPECT_NE(log.find(std::string(kNothingToDo) + "\n"), std::string::npos) << c.redirection;
    EXPECT_EQ(log.find("norvel: nothing to do"), std::string::npos) << c.redirection;
    if (c.told_apart) {
      EXPECT_NE(r.out.find("[end]\nnorvel: nothing to do. Check configuration!\n" + hint),
                std::string::npos)
          << c.redirection << "\n"
          << r.out;
    } else {
      EXPECT_NE(log.find(std::string(kNothingToDo) + "\n" + hint), std::string::npos)
          << c.redirection << "\n"
          << r.out;
    }
  }
}

// --help and -h win over every other argument, and print the help in the
// Linux manner: no banner, the name the program has, its real path in the
// commands, which work as printed.
TEST(CommandLine, HelpInTheLinuxManner) {
  TempDir dir;
  const std::string program = CopyProgram(dir, "nv");
  for (const char* args : {"--help", "-h", "x -h", "--help c", "'?' --help", "' --help'"}) {
    auto r = RunPiped(dir, std::string("./nv ") + args, {}, true);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_EQ(r.out.rfind("Usage: nv [c | ?]\n  or:  nv --help | -h | --version\n\n", 0), 0u)
        << args << "\n"
        << r.out;
    EXPECT_EQ(r.out.find("NORVEL"), std::string::npos) << args;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args;
    for (const char* part : {"containing c counts as c", "\nExit status: 0 done;",
                             "\nFull documentation: man norvel\n"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << args << ": " << part << "\n" << r.out;
    }
  }
  auto help = RunPiped(dir, "./nv --help", {}, true).out;
  auto line_with = [&help](const std::string& text) {
    std::size_t at = help.find(text);
    if (at == std::string::npos) return std::string();
    std::size_t start = help.rfind('\n', at) + 1;
    return help.substr(start, help.find('\n', at) - start);
  };
  // The command that shows the settings, as printed over two lines: the
  // seven words alone, and on a fresh copy a word instead of its bytes.
  std::string show = line_with("tail -c 150 ") + "\n" + line_with("tail -c 139 ");
  ASSERT_EQ(show, "  tail -c 150 " + program + " | head -c 11 | grep -qx 'PCkS SMODF' &&\n" +
                      "    { tail -c 139 " + program +
                      " | head -c 138 | tail -c +2 | tr -d '\\0'; echo; } || echo 'not configured'");
  EXPECT_EQ(RunPiped(dir, "{ " + show + "; }").out, "not configured\n");
  Configure(program, "IN.IDX Y CAT.TXT N <NONE> KEEP 10");
  Configure(program, "I Y C N N K 1");  // shorter than the text before it
  EXPECT_EQ(RunPiped(dir, "{ " + show + "; }").out, "I Y C N N K 1\n");
  EXPECT_EQ(line_with("mkdir -p"),
            "  mkdir -p ~/.local/bin && cp -i " + program + " ~/.local/bin/");
}

// Text that could not be written is no success: a full disk behind the
// output ends with the write's error; a reader that went away does not.
TEST(CommandLine, OutputThatCannotBeWrittenIsNoSuccess) {
  TempDir dir;
  CopyProgram(dir);
  const std::string full = "norvel: cannot write standard output: No space left on device\n";
  struct Case {
    const char* command;  // its status is told on standard error
    std::string err;
  } cases[] = {
      {"{ ./norvel --help > /dev/full; echo rc=$? >&2; }", full + "rc=101\n"},
      {"{ ./norvel --version > /dev/full; echo rc=$? >&2; }", full + "rc=101\n"},
      // The reader closes its end before the first byte is written.
      {"{ mkfifo go; { read _ < go; ./norvel --help; echo rc=$? >&2; } | "
       "{ exec 0<&-; echo > go; }; rm go; }",
       "rc=0\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunPiped(dir, c.command, {}, true).err, c.err) << c.command;
  }
}

TEST(CommandLine, VersionIsOneLine) {
  TempDir dir;
  CopyProgram(dir);
  for (const char* args : {"--version", "--version c", "x --version"}) {
    auto r = RunPiped(dir, std::string("./norvel ") + args, {}, true);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, std::string("norvel ") + norvel::kVersion + "\n") << args;
    EXPECT_EQ(r.err, "") << args;
  }
  // With the help asked for as well, the help wins.
  auto r = RunPiped(dir, "./norvel --version -h");
  EXPECT_EQ(r.out.rfind("Usage: norvel [c | ?]\n", 0), 0u) << r.out;
}

TEST(CommandLine, TerminalShowsColoursAndIsRestoredAfterEachRun) {
  TempDir dir;
  CopyProgram(dir);
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("stty -g > before; ./norvel x; s=$?; stty -g > after; echo rc1=$s"))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc1=1"));
  std::string screen = tmux.Screen(true);
  EXPECT_NE(screen.find(std::string("\x1b[91m") + kBannerLine), std::string::npos) << screen;
  EXPECT_NE(screen.find(std::string("\x1b[92m") + kNothingToDo), std::string::npos) << screen;
  EXPECT_EQ(testing::ReadFile(dir / "before"), testing::ReadFile(dir / "after"));

  // At the terminal the error stands once, the hint under it.
  std::string plain = tmux.Screen();
  EXPECT_EQ(plain.find("norvel: nothing to do"), std::string::npos) << plain;
  EXPECT_NE(plain.find(std::string(kNothingToDo) +
                       "\nnorvel: unknown argument 'x'; norvel --help shows the help\nrc1=1"),
            std::string::npos)
      << plain;

  ASSERT_TRUE(tmux.ClearAndRun("./norvel '?'; s=$?; stty -g > after2; echo rc2=$s"))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("rc2=0"));
  EXPECT_NE(tmux.Screen().find(kHelp), std::string::npos) << tmux.Screen();
  EXPECT_EQ(testing::ReadFile(dir / "before"), testing::ReadFile(dir / "after2"));
}

}  // namespace
}  // namespace norvel
