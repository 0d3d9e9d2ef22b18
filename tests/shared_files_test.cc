// Files that someone else has too, through the real program: the program's
// own file, the console's output file, a second run, a FIFO's writer, the
// loader. Nothing of the user's may be lost to any of them.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

#include "config/config_block.h"
#include "support/config_block_present.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel {
namespace {

using testing::ConfigBlockPresent;
using testing::Configure;
using testing::CopyProgram;
using testing::Exists;
using testing::ReadFile;
using testing::RunPiped;
using testing::TempDir;
using testing::Unprivileged;
using testing::WriteFile;

const std::string kInput = testing::kOneRecord;

TEST(SharedFiles, RefusedBeforeAnythingIsEmptied) {
  struct Case {
    const char* settings;
    const char* command;  // in the test's folder
    const char* says;
    const char* seen_in;  // the file that receives the console output
  } cases[] = {
      {"IN.IDX Y norvel N <NONE> KEEP 10", "./norvel", "Error: norvel is this program's own file!",
       ".out"},
      {"IN.IDX N <NONE> Y sub/../norvel KEEP 10", "./norvel",
       "Error: sub/../norvel is this program's own file!", ".out"},
      {"IN.IDX Y SAME.BIN N <NONE> KEEP 10", "./norvel",
       "Error: SAME.BIN is this program's own file!", ".out"},  // a hard link
      {"norvel Y CAT.TXT N <NONE> DELETE 10", "./norvel",
       "Error: norvel is this program's own file!", ".out"},
      // Told on standard error alone: not one byte goes into the file.
      {"IN.IDX N <NONE> Y OLD.LST KEEP 10", "sh -c './norvel >> OLD.LST'",
       "norvel: OLD.LST is also the console output!", ".out"},
      {"IN.IDX Y OLD.LST N <NONE> KEEP 10", "sh -c './norvel 2>> OLD.LST'",
       "Error: OLD.LST is also the console output!", ".out"},
      {"IN.IDX N <NONE> Y CAT.TXT DELETE 10", "sh -c './norvel 2>> IN.IDX'",
       "Error: IN.IDX is also the console output!", ".out"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string program = CopyProgram(dir);
    std::filesystem::create_directory(dir / "sub");
    Configure(program, c.settings);  // a new file: the link comes after
    std::filesystem::create_hard_link(program, dir / "SAME.BIN");
    const std::string configured = ReadFile(program);
    WriteFile(dir / "IN.IDX", kInput);
    WriteFile(dir / "OLD.LST", "old list\r\n");
    auto r = RunPiped(dir, c.command);
    EXPECT_EQ(r.status, 1) << c.settings << "\n" << r.out;
    std::string seen = std::string(c.seen_in) == ".out" ? r.out : ReadFile(dir / c.seen_in);
    EXPECT_NE(seen.find(c.says), std::string::npos) << c.settings << "\n" << seen;
    EXPECT_TRUE(ReadFile(program) == configured) << c.settings;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), kInput) << c.settings;
    EXPECT_EQ(ReadFile(dir / "OLD.LST").rfind("old list\r\n", 0), 0u) << c.settings;
    EXPECT_FALSE(Exists(dir / "CAT.TXT")) << c.settings;
  }
}

// An output that cannot be made stops the run; standard error that writes
// into one of the files already open gets no line: the news would land in
// the input, or in an old list, that the run was to leave alone.
TEST(SharedFiles, AFailureToldOnStandardErrorNeverLandsInTheRunsFiles) {
  struct Case {
    const char* settings;
    const char* command;  // in the test's folder
  } cases[] = {
      {"IN.IDX N <NONE> Y nodir/NEW.IDX KEEP 10", "sh -c './norvel 2>> IN.IDX'"},
      {"IN.IDX Y OLD.LST Y nodir/NEW.IDX KEEP 10", "sh -c './norvel 2>> OLD.LST'"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Configure(CopyProgram(dir), c.settings);
    WriteFile(dir / "IN.IDX", kInput);
    WriteFile(dir / "OLD.LST", "old list\r\n");
    auto r = RunPiped(dir, c.command);
    EXPECT_EQ(r.status, 3) << c.settings << "\n" << r.out;
    EXPECT_NE(r.out.find("Runtime error 003"), std::string::npos) << c.settings << "\n" << r.out;
    EXPECT_EQ(ReadFile(dir / "IN.IDX"), kInput) << c.settings;
    EXPECT_EQ(ReadFile(dir / "OLD.LST"), "old list\r\n") << c.settings;
  }
}

// A first run configures, then converts: from the moment the settings are
// written, the new program file is the program's own.
TEST(SharedFiles, AFirstRunNeverWritesIntoTheProgramItConfigured) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  WriteFile(dir / "IN.IDX", kInput);
  auto r = RunPiped(dir, "./norvel", "IN.IDX\ny\nnorvel\nn\nk\n10\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Error: norvel is this program's own file!"), std::string::npos) << r.out;
  EXPECT_TRUE(ConfigBlockPresent(program, kConfigDataSize));
  auto again = RunPiped(dir, "./norvel");  // the program still runs, with its settings
  EXPECT_NE(again.out.find("Error: norvel is this program's own file!"), std::string::npos)
      << again.out;
}

// A character device takes any number of writers: nothing is lost there.
TEST(SharedFiles, BothOutputsMayBeOneDevice) {
  TempDir dir;
  std::string program = CopyProgram(dir);
  Configure(program, "IN.IDX Y /dev/null Y /dev/null KEEP 10");
  WriteFile(dir / "IN.IDX", kInput);
  auto r = RunPiped(dir, "./norvel");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1 lines have been processed into files /dev/null"), std::string::npos)
      << r.out;
}

// The first run writes its import into a FIFO that the test reads: while
// the test reads nothing more, the run holds still in the middle of its
// work, its files open.
struct HeldRun {
  TempDir& dir;
  std::string fifo;
  int reader = -1;
  testing::Result result{};
  std::thread thread;

  HeldRun(TempDir& folder, const std::string& settings) : dir(folder), fifo(folder / "CAT.FIFO") {
    std::string input;
    for (int i = 0; i < 20000; ++i) input += kInput;  // more than a pipe holds
    WriteFile(dir / "IN.IDX", input);
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Configure(CopyProgram(dir), settings);
    thread = std::thread([this] { result = RunPiped(dir, "./norvel"); });
    reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the program
    char buffer[4096];
    EXPECT_GT(::read(reader, buffer, sizeof buffer), 0);  // the run is under way
  }
  testing::Result Finish() {
    char buffer[4096];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    ::close(reader);
    thread.join();
    return result;
  }
};

TEST(SharedFiles, ASecondRunOnTheSameFilesIsRefused) {
  TempDir dir;
  HeldRun first(dir, "IN.IDX Y CAT.FIFO Y LIGHT.IDX COPY 10");
  std::string second = CopyProgram(dir, "second");
  WriteFile(dir / "OTHER.IDX", kInput);
  struct Case {
    const char* settings;
    const char* says;
  } cases[] = {
      {"IN.IDX Y CAT.TXT Y LIGHT.IDX DELETE 10", "Error: IN.IDX is in use by another run!"},
      {"OTHER.IDX N <NONE> Y LIGHT.IDX KEEP 10", "Error: LIGHT.IDX is in use by another run!"},
      {"LIGHT.IDX Y CAT.TXT N <NONE> DELETE 10", "Error: LIGHT.IDX is in use by another run!"},
      {"OTHER.IDX Y IN.IDX N <NONE> KEEP 10", "Error: IN.IDX is in use by another run!"},
      // A FIFO loses data to a second reader or writer just as a file does.
      {"CAT.FIFO Y CAT.TXT N <NONE> KEEP 10", "Error: CAT.FIFO is in use by another run!"},
      {"OTHER.IDX Y CAT.FIFO N <NONE> KEEP 10", "Error: CAT.FIFO is in use by another run!"},
  };
  // Its own folder for the keys and the console output: the first run's
  // are in `dir`.
  TempDir beside;
  // A second run that is let in would wait at the first run's FIFO.
  const std::string run_second =
      "cd " + testing::ShellQuote(dir.path()) + " && timeout 20 ./second";
  for (const auto& c : cases) {
    Configure(second, c.settings);
    auto r = RunPiped(beside, run_second);
    EXPECT_EQ(r.status, 1) << c.settings << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(Exists(dir / "CAT.TXT")) << c.settings;
    EXPECT_EQ(ReadFile(dir / "OTHER.IDX"), kInput) << c.settings;
  }
  auto r = first.Finish();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("LIGHT.IDX copied to IN.IDX."), std::string::npos) << r.out;
  // The whole lightened index, and not one byte that no run wrote.
  std::string lightened = ReadFile(dir / "IN.IDX");
  EXPECT_EQ(lightened.find('\0'), std::string::npos);
  EXPECT_NE(lightened.find("Simtel20 IBM Software"), std::string::npos);
  EXPECT_GT(lightened.size(), 20000u * 20);

  // Once the first run has ended, the files are free.
  Configure(second, "OTHER.IDX N <NONE> Y IN.IDX KEEP 10");
  EXPECT_EQ(RunPiped(beside, run_second).status, 0);
}

// A refused run takes away an output it made only while no other run holds
// it: two runs that start together may both reach a new name, the second
// making it and the first writing into it.
TEST(SharedFiles, ARefusedRunLeavesAnotherRunsOutputAlone) {
  struct Case {
    const char* first;  // settings of the run that goes on, NEW.TXT one of its outputs
    const char* kept;   // what NEW.TXT holds at the end
  } cases[] = {
      {"IN.IDX Y NEW.TXT Y CAT.FIFO KEEP 10", "A.ZIP"},
      {"IN.IDX Y CAT.FIFO Y NEW.TXT KEEP 10", "Simtel20 IBM Software"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The second run makes NEW.TXT, then waits at the FIFO of its index.
    const std::string wait = dir / "WAIT.FIFO";
    ASSERT_EQ(::mkfifo(wait.c_str(), 0600), 0);
    WriteFile(dir / "OTHER.IDX", kInput);
    Configure(CopyProgram(dir, "second"), "OTHER.IDX Y NEW.TXT Y WAIT.FIFO KEEP 10");
    TempDir beside;
    testing::Result second{};
    std::thread second_run([&] {
      second = RunPiped(beside, "cd " + testing::ShellQuote(dir.path()) + " && ./second");
    });
    for (int i = 0; i < 1000 && !Exists(dir / "NEW.TXT"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Exists(dir / "NEW.TXT"));
    HeldRun first(dir, c.first);  // has its files open and locked
    // The second goes on.
    const int reader = ::open(wait.c_str(), O_RDONLY | O_CLOEXEC);
    second_run.join();
    ::close(reader);
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_NE(second.out.find("Error: NEW.TXT is in use by another run!"), std::string::npos)
        << second.out;
    auto r = first.Finish();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Exists(dir / "NEW.TXT")) << c.first << ": the first run's output is gone";
    EXPECT_NE(ReadFile(dir / "NEW.TXT").find(c.kept), std::string::npos) << c.first;
  }
}

void MoveNewerIntoTheInputsName(TempDir& dir) {
  WriteFile(dir / "newer", "newer index\r\n");
  std::filesystem::rename(dir / "newer", dir / "IN.IDX");
}

// An editor saving in place, a download still writing, a file removed:
// the user's data is kept, and the line says what happened.
TEST(SharedFiles, AFileChangedDuringTheRunIsKept) {
  struct Case {
    const char* disposition;
    void (*change)(TempDir& dir);
    const char* says;
  } cases[] = {
      // A newer file moved into the input's name.
      {"DELETE", MoveNewerIntoTheInputsName, "IN.IDX kept: it changed during the run."},
      {"RENAME", MoveNewerIntoTheInputsName, "IN.IDX kept: it changed during the run."},
      {"COPY", MoveNewerIntoTheInputsName, "IN.IDX kept: it changed during the run."},
      {"DELETE", [](TempDir& d) { WriteFile(d / "IN.IDX", "edited\r\n"); },
       "IN.IDX kept: it changed during the run."},
      {"COPY", [](TempDir& d) { WriteFile(d / "IN.IDX", "edited\r\n"); },
       "IN.IDX kept: it changed during the run."},
      {"RENAME", [](TempDir& d) { std::filesystem::remove(d / "IN.IDX"); },
       "IN.IDX was removed during the run."},
      {"COPY", [](TempDir& d) { std::ofstream(d / "LIGHT.IDX", std::ios::app) << "mine\r\n"; },
       "LIGHT.IDX kept: it changed during the run."},
      {"RENAME", [](TempDir& d) { WriteFile(d / "LIGHT.IDX", "mine\r\n"); },
       "LIGHT.IDX kept: it changed during the run."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    HeldRun run(dir, std::string("IN.IDX Y CAT.FIFO Y LIGHT.IDX ") + c.disposition + " 10");
    c.change(dir);
    const std::string input = Exists(dir / "IN.IDX") ? ReadFile(dir / "IN.IDX") : "(none)";
    auto r = run.Finish();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string(c.says) + "\n"), std::string::npos) << c.disposition << "\n"
                                                                         << r.out;
    EXPECT_EQ(r.out.find("deleted."), std::string::npos) << r.out;
    EXPECT_EQ(Exists(dir / "IN.IDX") ? ReadFile(dir / "IN.IDX") : "(none)", input) << c.says;
    EXPECT_TRUE(Exists(dir / "LIGHT.IDX")) << c.says;
  }
}

// How often a file opened for reading was closed since the watch began.
// Counted at the closes: the system merges an event into the one before
// when nothing came between, and two opens may come together.
struct ReaderCounter {
  int fd;
  explicit ReaderCounter(const std::string& path) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << path;
  }
  ~ReaderCounter() { ::close(fd); }
  int Count() const {
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        n += (event->mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return n;
  }
};

// A writer already waiting at the FIFO must get through only when the
// conversion opens it: an open before that (a test whether the file
// exists) lets it write into a pipe that is then closed, and its data is
// lost.
TEST(SharedFiles, AFifoInputIsOpenedOnce) {
  ::signal(SIGPIPE, SIG_IGN);  // a write with no reader fails instead
  TempDir dir;
  std::string program = CopyProgram(dir);
  std::string fifo = dir / "FEED.IDX";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Configure(program, "FEED.IDX Y CAT.TXT N <NONE> KEEP 10");
  const std::string lines = kInput + kInput + kInput;
  ReaderCounter readers(fifo);
  ssize_t written = -1;
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
    written = ::write(fd, lines.data(), lines.size());
    ::close(fd);
  });
  testing::Result r{};
  std::thread run([&] { r = RunPiped(dir, "./norvel"); });
  writer.join();
  if (written != static_cast<ssize_t>(lines.size())) {
    // Lost: the program may wait for a writer that will not come.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
  run.join();
  EXPECT_EQ(readers.Count(), 1) << "the conversion's open alone";
  EXPECT_EQ(written, static_cast<ssize_t>(lines.size()));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("3 lines have been processed"), std::string::npos) << r.out;
}

// The loader's path, as the program's header names it; empty when none.
std::string Interpreter(const std::string& path) {
  const std::string elf = ReadFile(path);
  Elf64_Ehdr header;
  if (elf.size() < sizeof header || elf.compare(0, SELFMAG, ELFMAG) != 0 ||
      elf[EI_CLASS] != ELFCLASS64) {
    return {};
  }
  std::memcpy(&header, elf.data(), sizeof header);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    std::size_t at = header.e_phoff + i * std::size_t{header.e_phentsize};
    if (at + sizeof program > elf.size()) return {};
    std::memcpy(&program, elf.data() + at, sizeof program);
    if (program.p_type == PT_INTERP && program.p_offset < elf.size()) {
      return std::string(elf.c_str() + program.p_offset);
    }
  }
  return {};
}

// Started as `ld.so ./norvel c`, the settings go into the program, never
// into the loader. Run as "nobody" where the tests run as root: should the
// program ever again take the loader for itself, the system's loader is
// not the user's to replace and stays whole.
TEST(SharedFiles, StartedThroughTheLoaderConfiguresTheProgram) {
  // A static program names no loader, yet the system's loader still runs
  // it: the one this test program names is taken then.
  std::string loader = Interpreter(NORVEL_BINARY);
  if (loader.empty()) loader = Interpreter("/proc/self/exe");
  if (loader.empty()) GTEST_SKIP() << "no dynamic loader on this system";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  std::string program = CopyProgram(dir);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(loader.c_str(), &before), 0) << loader;
  const std::string loader_bytes = ReadFile(loader);
  const auto size = std::filesystem::file_size(program);
  auto r = RunPiped(dir, Unprivileged(loader + " ./norvel c"), "IN.IDX\nn\nn\nk\n10\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(std::filesystem::file_size(program), size + 150);
  struct stat after;
  ASSERT_EQ(::stat(loader.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(ReadFile(loader) == loader_bytes);
  EXPECT_TRUE(ConfigBlockPresent(program, kConfigDataSize));
}

// Started from a file whose name is gone, the program cannot tell which
// file is its own: it writes nothing anywhere.
TEST(SharedFiles, AProgramWhoseFileIsGoneWritesNothing) {
  for (const char* arguments : {" c", ""}) {
    TempDir dir;
    CopyProgram(dir);
    auto r = RunPiped(
        dir, std::string("sh -c 'exec 3<norvel; rm norvel; exec /proc/self/fd/3") + arguments + "'",
        "IN.IDX\nn\nn\nk\n10\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Strange things happen - could not write config block. Abort!"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Please enter"), std::string::npos) << "no question asked";
    EXPECT_EQ(testing::FileCount(dir.path()), 0);
  }
}

// COPY has replaced the input, then the index cannot be erased (its folder
// is write-protected): the lines for what was done come first.
TEST(SharedFiles, StepsDoneAreToldBeforeTheError) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  std::string program = CopyProgram(dir);
  std::filesystem::create_directory(dir / "ro");
  WriteFile(dir / "ro/LIGHT.IDX", "");
  WriteFile(dir / "IN.IDX", kInput);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir / "ro/LIGHT.IDX").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir / "IN.IDX").c_str(), 65534, 65534), 0);
  }
  ::chmod((dir / "ro").c_str(), 0555);
  Configure(program, "IN.IDX N <NONE> Y ro/LIGHT.IDX COPY 10");
  auto r = RunPiped(dir, Unprivileged("./norvel"));
  ::chmod((dir / "ro").c_str(), 0755);
  EXPECT_EQ(r.status, 5) << r.out;
  const std::size_t deleted = r.out.find("IN.IDX deleted.\n");
  const std::size_t copied = r.out.find("ro/LIGHT.IDX copied to IN.IDX.\n");
  const std::size_t error = r.out.find("Runtime error 005");
  ASSERT_NE(deleted, std::string::npos) << r.out;
  ASSERT_NE(copied, std::string::npos) << r.out;
  ASSERT_NE(error, std::string::npos) << r.out;
  EXPECT_LT(deleted, copied);
  EXPECT_LT(copied, error);
  EXPECT_EQ(ReadFile(dir / "IN.IDX"), ReadFile(dir / "ro/LIGHT.IDX"));
}

}  // namespace
}  // namespace norvel
