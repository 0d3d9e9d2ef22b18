// The run's files through the real program, while another process or
// the shell's own redirection works on them at the moment that matters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/files/file_names.h"
#include "support/answers.h"
#include "support/held_call.h"
#include "support/other_writer.h"
#include "support/own_mounts.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::Configure;
using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Whether any hidden name of the program's is left in the folder.
bool HiddenLeft(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (IsHiddenName(entry.path().string())) return true;
  }
  return false;
}

// An editor saves the input (a new file renamed over it) while the run is
// held in a flush, or at the very step that takes the input out of its
// name: the save is kept, and so is the lightened index.
TEST(DispositionRun, AnEditorsSaveDuringTheDispositionIsKept) {
  struct Case {
    const char* disposition;
    long call;
    int nth;
    const char* moment;
  } cases[] = {
      {"DELETE", SYS_fsync, 1, "the outputs' flush"},
      {"RENAME", SYS_fsync, 1, "the outputs' flush"},
      {"COPY", SYS_fsync, 1, "the copy's flush"},
      {"DELETE", SYS_renameat2, 1, "the move aside"},
      {"RENAME", SYS_renameat2, 1, "the index's move"},
      {"COPY", SYS_renameat2, 1, "the exchange"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + c.disposition + " 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    bool saved = false;
    auto r = testing::RunHeld(dir, program, {c.call, c.nth, [&] {
                                               WriteFile(dir / "edited", "edited\r\n");
                                               saved = std::rename((dir / "edited").c_str(),
                                                                   (dir / "IN.IDX").c_str()) == 0;
                                             }});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    const std::string what = std::string(c.disposition) + " during " + c.moment;
    EXPECT_TRUE(saved) << what;
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    EXPECT_NE(r.out.find("IN.IDX kept: it changed during the run.\n"), std::string::npos)
        << what << "\n"
        << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), "edited\r\n") << what;
    EXPECT_NE(ReadFile(dir / "LIGHT.IDX").find("Simtel20 IBM Software"), std::string::npos) << what;
    EXPECT_FALSE(HiddenLeft(dir)) << what;
  }
}

// DELETE destroys the input only while what replaces it is under its
// names, as long as this run wrote it: an output removed, its name given
// to another file, or cut, while the run is held in the outputs' flush,
// keeps the input, and the line says which output and what became of it.
TEST(DispositionRun, DeleteKeepsTheInputWhenAnOutputIsGone) {
  enum What { kRemoved, kReplaced, kCut };
  struct Case {
    const char* output;
    What what;
    const char* says;
  } cases[] = {
      {"CAT.TXT", kRemoved, "CAT.TXT was removed during the run.\n"},
      {"LIGHT.IDX", kRemoved, "LIGHT.IDX was removed during the run.\n"},
      {"LIGHT.IDX", kReplaced, "LIGHT.IDX kept: it changed during the run.\n"},
      {"CAT.TXT", kCut, "CAT.TXT kept: it changed during the run.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX DELETE 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    auto r =
        testing::RunHeld(dir, program, {SYS_fsync, 1, [&] {
                                          const std::string output = dir / c.output;
                                          if (c.what == kRemoved) std::remove(output.c_str());
                                          if (c.what == kCut) ::truncate(output.c_str(), 3);
                                          if (c.what == kReplaced) {
                                            WriteFile(dir / "other", "other\r\n");
                                            std::rename((dir / "other").c_str(), output.c_str());
                                          }
                                        }});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_EQ(r.status, 0) << c.says << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), testing::kOneRecord) << c.says;
    EXPECT_FALSE(HiddenLeft(dir)) << c.says;
  }
}

// What COPY puts in the input's place is exactly what this run wrote into
// the index: bytes another program appends to the index after the copy's
// open are not copied, and the index that holds them is kept.
TEST(DispositionRun, CopyTakesOnlyTheBytesThisRunWrote) {
  TempDir dir;
  const std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX COPY 10");
  WriteFile(dir / "IN.IDX", testing::kOneRecord);
  std::string written;
  // The input's third open by name is the look at what the copy keeps,
  // after the index was opened for the copy.
  auto r = testing::RunHeld(dir, program,
                            {SYS_openat, 3,
                             [&] {
                               written = ReadFile(dir / "LIGHT.IDX");
                               WriteFile(dir / "LIGHT.IDX", written + "appended\r\n");
                             },
                             "IN.IDX"});
  if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("LIGHT.IDX copied to IN.IDX.\nLIGHT.IDX kept: it changed during the run.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(dir / "IN.IDX"), written);
  EXPECT_EQ(ReadFile(dir / "LIGHT.IDX"), written + "appended\r\n");
  EXPECT_FALSE(HiddenLeft(dir));
}

// COPY copies the lightened index only while it is the file this run
// wrote: one that takes the index's name as the copy opens it (the same
// size, another file) is never copied over the input.
TEST(DispositionRun, CopyCopiesOnlyTheIndexThisRunWrote) {
  TempDir dir;
  const std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX COPY 10");
  WriteFile(dir / "IN.IDX", testing::kOneRecord);
  std::string other;
  // The index's second open by name is the copy's; the first made it.
  auto r = testing::RunHeld(dir, program,
                            {SYS_openat, 2,
                             [&] {
                               other =
                                   std::string(testing::ReadFile(dir / "LIGHT.IDX").size(), 'o');
                               WriteFile(dir / "other", other);
                               std::rename((dir / "other").c_str(), (dir / "LIGHT.IDX").c_str());
                             },
                             "LIGHT.IDX"});
  if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("LIGHT.IDX kept: it changed during the run.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir / "IN.IDX"), testing::kOneRecord);
  EXPECT_EQ(ReadFile(dir / "LIGHT.IDX"), other);
  EXPECT_FALSE(HiddenLeft(dir));
}

// A FIFO that takes the input's or the index's name after the last look,
// at the very open of COPY's steps, is not waited for (a Ctrl-C is held
// while the disposition goes on): it is told apart at once and kept.
TEST(DispositionRun, AFifoThatTakesANameDuringCopyIsNotWaitedFor) {
  struct Case {
    const char* name;
    int nth;  // the open held: the input's third (after the look and the
              // conversion's), the index's second (after its making)
  } cases[] = {{"IN.IDX", 3}, {"LIGHT.IDX", 2}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, "IN.IDX Y CAT.TXT Y LIGHT.IDX COPY 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    auto r = testing::RunHeld(dir, program,
                              {SYS_openat, c.nth,
                               [&] {
                                 std::remove((dir / c.name).c_str());
                                 ::mkfifo((dir / c.name).c_str(), 0600);
                               },
                               c.name});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(c.name) + " kept: it changed during the run.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_fifo(dir / c.name)) << c.name;
    EXPECT_FALSE(HiddenLeft(dir)) << c.name;
  }
}

// A SIGTERM that comes while a destroying step goes on waits for the step
// and for the lines that tell what it did: the run then ends by the
// signal, and its output says what became of the input.
TEST(DispositionRun, ASignalDuringTheStepWaitsForItsLines) {
  struct Case {
    const char* disposition;
    const char* says;
  } cases[] = {
      {"DELETE", "IN.IDX deleted.\n"},
      {"RENAME", "IN.IDX deleted.\nLIGHT.IDX renamed to IN.IDX.\n"},
      {"COPY", "IN.IDX deleted.\nLIGHT.IDX copied to IN.IDX.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + c.disposition + " 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    // The first renameat2 is the step: the move aside, the index's move,
    // the exchange.
    auto r = testing::RunHeld(dir, program, {SYS_renameat2, 1, {}, {}, SIGTERM});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_EQ(r.status, 128 + SIGTERM) << c.disposition << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.disposition << "\n" << r.out;
    EXPECT_NE(ReadFile(dir / "IN.IDX"), testing::kOneRecord) << c.disposition;
  }
}

// A Ctrl-C that comes while the outputs (or COPY's copy) are flushed,
// which takes seconds on a slow disk, ends the run before the input is
// touched: the user stopped it before anything was destroyed.
TEST(DispositionRun, ACtrlCDuringTheFlushKeepsTheInput) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + disposition + " 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    auto r = testing::RunHeld(dir, program, {SYS_fsync, 1, {}, {}, SIGINT});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_EQ(r.status, 255) << disposition << "\n" << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << disposition << "\n" << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), testing::kOneRecord) << disposition;
    EXPECT_NE(ReadFile(dir / "LIGHT.IDX").find("Simtel20 IBM Software"), std::string::npos)
        << disposition;
    EXPECT_FALSE(HiddenLeft(dir)) << disposition;
  }
}

// The input as another program saves it in place: as long as it was, or
// longer.
std::string Saved(bool grown) {
  std::string saved = testing::kOneRecord;
  saved.replace(saved.find("A.ZIP"), 5, "B.ZIP");
  return grown ? saved + testing::kOneRecord : saved;
}

// A save in place whose times are put back, while COPY makes and flushes
// its copy (or DELETE and RENAME flush the outputs): only the change time
// shows it, and the look that decides comes after every flush.
TEST(DispositionRun, AnInPlaceSaveWithItsTimesPutBackIsKept) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + disposition + " 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    bool saved = false;
    // The first flush: the outputs', or COPY's of its copy.
    auto r = testing::RunHeld(dir, program, {SYS_fsync, 1, [&] {
                                               const int fd = ::open((dir / "IN.IDX").c_str(),
                                                                     O_WRONLY | O_CLOEXEC);
                                               saved = testing::WriteInPlace(fd, Saved(false));
                                               ::close(fd);
                                             }});
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_TRUE(saved) << disposition;
    EXPECT_EQ(r.status, 0) << disposition << "\n" << r.out;
    EXPECT_NE(r.out.find("IN.IDX kept: it changed during the run.\n"), std::string::npos)
        << disposition << "\n"
        << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), Saved(false)) << disposition;
    EXPECT_NE(ReadFile(dir / "LIGHT.IDX").find("Simtel20 IBM Software"), std::string::npos)
        << disposition;
    EXPECT_FALSE(HiddenLeft(dir)) << disposition;
  }
}

// What the user is told comes from what the look found: an input removed
// as its write permission is asked, the last question before the step, was
// removed; one saved by a rename, or removed, while the run locks its
// files is no "not a regular file".
TEST(DispositionRun, TheReasonToldIsWhatTheLookFound) {
  struct Case {
    const char* disposition;
    testing::Held at;
    bool removed;  // else saved by a rename
    const char* says;
  } cases[] = {
      // glibc asks faccessat2 first: its entry is held, whether or not the
      // kernel has the call.
      {"DELETE", {SYS_faccessat2, 1, {}, "IN.IDX"}, true, "IN.IDX was removed during the run."},
      {"RENAME", {SYS_faccessat2, 1, {}, "IN.IDX"}, true, "IN.IDX was removed during the run."},
      {"COPY", {SYS_faccessat2, 1, {}, "IN.IDX"}, true, "IN.IDX was removed during the run."},
      // The third lock is the index's, after the input's name was asked.
      {"DELETE", {SYS_flock, 3, {}}, false, "IN.IDX kept: it changed during the run."},
      {"COPY", {SYS_flock, 3, {}}, true, "IN.IDX was removed during the run."},
  };
  for (auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + c.disposition + " 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    bool done = false;
    c.at.meanwhile = [&] {
      if (!c.removed) WriteFile(dir / "newer", "newer\r\n");
      done = c.removed ? std::remove((dir / "IN.IDX").c_str()) == 0
                       : std::rename((dir / "newer").c_str(), (dir / "IN.IDX").c_str()) == 0;
    };
    auto r = testing::RunHeld(dir, program, c.at);
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_TRUE(done) << c.says;
    EXPECT_EQ(r.status, 0) << c.says << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(c.says) + "\n"), std::string::npos) << c.disposition << "\n"
                                                                         << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
    EXPECT_EQ(Exists(dir / "IN.IDX") ? ReadFile(dir / "IN.IDX") : "", c.removed ? "" : "newer\r\n");
    EXPECT_FALSE(HiddenLeft(dir)) << c.says;
  }
}

// A program that holds the input open for writing can write in place at
// any instant, its times put back, also between the last look and the
// removal: the run takes a read lease on the input from its look through
// the step. One that opened the input before the run, and one that opens
// it at the step itself (its open waits for the lease to be given up),
// each keep the input with their bytes, at the same size and grown.
TEST(DispositionRun, AWriterOfTheInputKeepsIt) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    for (bool during : {false, true}) {
      for (bool grown : {false, true}) {
        TempDir dir;
        if (!testing::LeasesHere(dir)) GTEST_SKIP() << "no leases here for this user";
        const std::string program = CopyProgram(dir);
        Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + disposition + " 10");
        const std::string input = dir / "IN.IDX";
        WriteFile(input, testing::kOneRecord);
        const std::string what = std::string(disposition) + (during ? " during" : " before") +
                                 (grown ? ", grown" : ", same size");
        int writer = during ? -1 : ::open(input.c_str(), O_WRONLY | O_CLOEXEC);
        bool saved = false;
        std::thread later;
        // The writer from before writes once the run has ended (held at
        // its first flush only to be let go untraced, as a sanitizer's
        // leak check needs); the one that comes during the step comes at
        // the step itself: the move aside, the index's move, the exchange.
        testing::Held at{during ? SYS_renameat2 : SYS_fsync, 1, {}};
        at.meanwhile = [&] {
          if (!during) return;
          // The file the name holds now, before the step: the open that
          // waits comes once the run goes on, when the step may have given
          // the name to the new file for a moment (or to none), and must
          // wait on this one, as an open that found it at once would.
          // O_PATH breaks no lease.
          const int before = ::open(input.c_str(), O_PATH | O_CLOEXEC);
          const std::string same = "/proc/self/fd/" + std::to_string(before);
          std::promise<void> broken;
          later = std::thread([&, before, same] {
            // Refused at once while the lease breaks ...
            int fd = ::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            broken.set_value();
            // ... then let in once the run gives it up.
            if (fd < 0 && before >= 0) fd = ::open(same.c_str(), O_WRONLY | O_CLOEXEC);
            saved = testing::WriteInPlace(fd, Saved(grown));
            ::close(fd);
            if (before >= 0) ::close(before);
          });
          broken.get_future().wait();
        };
        auto r = testing::RunHeld(dir, program, at);
        if (later.joinable()) later.join();
        if (writer >= 0) saved = testing::WriteInPlace(writer, Saved(grown));
        if (writer >= 0) ::close(writer);
        if (r.status == testing::kCannotTrace)
          GTEST_SKIP() << "this system lets no test trace a child";
        EXPECT_TRUE(saved) << what;
        EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("IN.IDX kept: another program has it open for writing.\n"),
                  std::string::npos)
            << what << "\n"
            << r.out;
        EXPECT_EQ(r.out.find("deleted."), std::string::npos) << what << "\n" << r.out;
        EXPECT_EQ(ReadFile(input), Saved(grown)) << what;
        EXPECT_NE(ReadFile(dir / "LIGHT.IDX").find("Simtel20 IBM Software"), std::string::npos)
            << what;
        EXPECT_FALSE(HiddenLeft(dir)) << what;
      }
    }
  }
}

// A run stopped (Ctrl-Z, SIGTSTP) while it holds the lease would keep
// every other program's open for writing waiting for the kernel's
// lease-break-time, 45 s: an editor that saves the input, through any of
// its names, must not hang on a run the user stopped. Stopped at the look
// before the step and in the step itself, the run gives the lease up
// before it stops.
TEST(DispositionRun, AStoppedRunHoldsNoWriterBack) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    // The look under the lease (COPY's second: the first comes before its
    // copy), and the step that takes the input out of its name.
    const testing::Held moments[] = {
        {SYS_faccessat2, std::string(disposition) == "COPY" ? 2 : 1, {}, "IN.IDX"},
        {SYS_renameat2, 1, {}}};
    for (testing::Held at : moments) {
      TempDir dir;
      if (!testing::LeasesHere(dir)) GTEST_SKIP() << "no leases here for this user";
      const std::string program = CopyProgram(dir);
      Configure(program, std::string("IN.IDX Y CAT.TXT Y LIGHT.IDX ") + disposition + " 10");
      WriteFile(dir / "IN.IDX", testing::kOneRecord);
      // Another name of the input, which still reaches it once the step
      // has taken it out of its own.
      ASSERT_EQ(::link((dir / "IN.IDX").c_str(), (dir / "OTHER.IDX").c_str()), 0);
      const std::string what =
          std::string(disposition) + " stopped at call " + std::to_string(at.call);
      at.signal = SIGTSTP;
      bool stopped = false;
      int opened = -1;
      int why = 0;
      at.stopped = [&] {
        stopped = true;
        opened = ::open((dir / "OTHER.IDX").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        why = errno;
        if (opened >= 0) ::close(opened);
      };
      auto r = testing::RunHeld(dir, program, at);
      if (r.status == testing::kCannotTrace)
        GTEST_SKIP() << "this system lets no test trace a child";
      EXPECT_TRUE(stopped) << what << "\n" << r.out;
      EXPECT_GE(opened, 0) << what << ": " << std::strerror(why);
      EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
      EXPECT_EQ(ReadFile(dir / "OTHER.IDX"), testing::kOneRecord) << what;
      EXPECT_FALSE(HiddenLeft(dir)) << what;
    }
  }
}

// A refused run writes nothing into its own files: standard output that
// is the input or an output (appended to, or named /dev/stdout) is found
// before the banner; the refusal goes to standard error alone, and nowhere
// when that is one of the files too.
TEST(RunFiles, ConsoleOutputIntoARunFileWritesNothingThere) {
  struct Case {
    const char* settings;
    const char* redirect;
    const char* told;  // on standard error; empty: nothing
  } cases[] = {
      {"IN.IDX Y OUT.CAT Y OUT.LST DELETE 10", ">> IN.IDX",
       "norvel: IN.IDX is also the console output!"},
      {"IN.IDX Y OUT.CAT Y OUT.LST KEEP 10", ">> OUT.CAT",
       "norvel: OUT.CAT is also the console output!"},
      {"IN.IDX Y /dev/stdout N <NONE> KEEP 10", ">> OUT.CAT",
       "norvel: /dev/stdout is also the console output!"},
      {"IN.IDX Y OUT.CAT Y OUT.LST DELETE 10", ">> IN.IDX 2>> OUT.LST", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Configure(CopyProgram(dir), c.settings);
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    WriteFile(dir / "OUT.CAT", "old import\r\n");
    WriteFile(dir / "OUT.LST", "old index\r\n");
    TempDir beside;
    const std::string err = beside / "err";
    const int status =
        std::system(("cd " + testing::ShellQuote(dir.path()) + " && ./norvel " + c.redirect +
                     " 2>" + (std::string(c.told).empty() ? "&2" : err) + " </dev/null")
                        .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.redirect;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), testing::kOneRecord) << c.redirect;
    EXPECT_EQ(ReadFile(dir / "OUT.CAT"), "old import\r\n") << c.redirect;
    EXPECT_EQ(ReadFile(dir / "OUT.LST"), "old index\r\n") << c.redirect;
    if (*c.told != '\0') {
      EXPECT_EQ(ReadFile(err), std::string(c.told) + "\n") << c.redirect;
    }
  }
}

// A first run finds out only after its dialog that standard output is one
// of its files: the banner is in the file by then, but the refusal is not.
// It goes to standard error alone, which is the terminal the dialog was
// answered on.
TEST(RunFiles, AFirstRunIntoItsOwnInputAddsNoRefusalToIt) {
  TempDir dir;
  CopyProgram(dir);
  WriteFile(dir / "IN.IDX", testing::kOneRecord);
  testing::Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.ClearAndRun("./norvel >> IN.IDX; echo rc=$?")) << tmux.Screen();
  ASSERT_TRUE(testing::AnswerInTurn(tmux, {{"file:", "IN.IDX", "Enter"},
                                           {"[y,n]", "n"},
                                           {"[y,n]", "y"},
                                           {"index file:", "OUT.LST", "Enter"},
                                           {"[d/k/r/c]", "d"},
                                           {"DoedelDelay", "10", "Enter"},
                                           {"rc="}}));
  EXPECT_TRUE(tmux.WaitFor("norvel: IN.IDX is also the console output!\nrc=1")) << tmux.Screen();
  const std::string input = ReadFile(dir / "IN.IDX");
  EXPECT_EQ(input.find("Error"), std::string::npos) << input;
  EXPECT_EQ(input.substr(0, testing::kOneRecord.size()), testing::kOneRecord);
  EXPECT_FALSE(Exists(dir / "OUT.LST"));
}

// The same with the dialog answered from a script, which writes it into
// the file: neither the refusal nor a failure to make an output adds its
// line there; standard error tells each.
TEST(RunFiles, AScriptedFirstRunIntoItsOwnInputAddsNoLineToIt) {
  struct Case {
    const char* import;
    int status;
    const char* told;
  } cases[] = {
      {"OUT.CAT", 1, "norvel: IN.IDX is also the console output!\n"},
      {"NO/OUT.CAT", 3, "norvel: cannot create 'NO/OUT.CAT': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    CopyProgram(dir);
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    TempDir beside;
    WriteFile(beside / "keys", std::string("IN.IDX\ny") + c.import + "\nyOUT.LST\nk\n10\n");
    const int status =
        std::system(("cd " + testing::ShellQuote(dir.path()) + " && ./norvel >> IN.IDX 2>" +
                     (beside / "err") + " <" + (beside / "keys"))
                        .c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.import;
    const std::string input = ReadFile(dir / "IN.IDX");
    EXPECT_NE(input.find("KEEP 10\"\n\n\n"), std::string::npos) << input;
    EXPECT_EQ(input.substr(input.size() - 3), "\n\n\n") << c.import << "\n" << input;
    EXPECT_EQ(ReadFile(beside / "err"), c.told) << c.import;
  }
}

// The input replaced or removed while the run waits at the open of an
// output (a FIFO waits for its reader): the reason told is that, not
// another run, and nothing the run made is left.
TEST(RunFiles, AnInputChangedWhileTheOutputsOpenIsNamed) {
  struct Case {
    bool removed;
    const char* says;
  } cases[] = {{false, "Error: IN.IDX changed while the run opened its files!"},
               {true, "Error: IN.IDX was removed while the run opened its files!"}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string program = CopyProgram(dir);
    Configure(program, "IN.IDX Y CAT.FIFO Y LIGHT.IDX DELETE 10");
    WriteFile(dir / "IN.IDX", testing::kOneRecord);
    const int fifo = testing::HeldFifo(dir, "CAT.FIFO");  // the open itself never waits
    ASSERT_GE(fifo, 0);
    auto r = testing::RunHeld(dir, program,
                              {SYS_openat, 1,
                               [&] {
                                 if (c.removed) {
                                   std::remove((dir / "IN.IDX").c_str());
                                 } else {
                                   WriteFile(dir / "newer", "newer\r\n");
                                   std::rename((dir / "newer").c_str(), (dir / "IN.IDX").c_str());
                                 }
                               },
                               "CAT.FIFO"});
    ::close(fifo);
    if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(std::string(c.says) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(Exists(dir / "IN.IDX") ? ReadFile(dir / "IN.IDX") : "", c.removed ? "" : "newer\r\n");
    EXPECT_FALSE(Exists(dir / "LIGHT.IDX"));
    EXPECT_FALSE(HiddenLeft(dir));
  }
}

// The disk fails to write the outputs back (a loop device shrunk under its
// file system while the run is held where their write-back begins): the
// run ends with the write's run-time error, and DELETE leaves the input in
// its place.
TEST(DispositionRun, AFailedWriteBackKeepsTheInput) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device and a mount need root";
  TempDir dir;
  const std::string image = dir / "image";
  auto shell = [](const std::string& command) { return std::system(command.c_str()) == 0; };
  if (!shell("truncate -s 32M " + image + " && mkfs.ext2 -q -F " + image + " >/dev/null 2>&1")) {
    GTEST_SKIP() << "no mkfs.ext2 here";
  }
  if (!testing::OwnMounts()) GTEST_SKIP() << "this system lets no test have mounts of its own";
  // Mounted through a loop device that goes with its file system: when
  // the mount goes, at the end or with the test's process, so does it.
  std::filesystem::create_directory(dir / "disk");
  if (!shell("mount -o loop " + image + " " + dir / "disk" + " 2>/dev/null")) {
    GTEST_SKIP() << "this system lets no test mount a loop device";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { std::system(("umount " + at).c_str()); }
  } unmount{dir / "disk"};
  const std::string device_file = dir / "device";
  ASSERT_TRUE(shell("findmnt -n -o SOURCE " + dir / "disk" + " > " + device_file));
  std::string device = ReadFile(device_file);
  device.erase(device.find_last_not_of('\n') + 1);
  const std::string program = CopyProgram(dir);
  Configure(program, "disk/IN.IDX Y disk/CAT.TXT Y disk/LIGHT.IDX DELETE 10");
  std::string input;
  for (int i = 0; i < 3000; ++i) input += testing::kOneRecord;
  WriteFile(dir / "disk/IN.IDX", input);
  ::sync();
  // Held as it asks the disk to begin writing the outputs back: until
  // then their bytes are only in memory, and the shrunk disk fails them
  // all. (Held at the flush, the write-back begun could be done by then.)
  auto r = testing::RunHeld(dir, program,
                            {SYS_sync_file_range, 1, [&] {
                               shell("truncate -s 64K " + image + " && losetup -c " + device);
                             }});
  if (r.status == testing::kCannotTrace) GTEST_SKIP() << "this system lets no test trace a child";
  EXPECT_EQ(r.status, 101) << r.out;
  EXPECT_NE(r.out.find("norvel: cannot flush 'disk/CAT.TXT': Input/output error"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
  EXPECT_TRUE(Exists(dir / "disk/IN.IDX"));
}

}  // namespace
}  // namespace norvel
