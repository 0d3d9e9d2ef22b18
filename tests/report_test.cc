#include "app/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fault_hook.h"
#include "platform/base/io_error.h"
#include "platform/files/file.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "support/fault_hook.h"
#include "support/screen.h"
#include "support/temp_dir.h"

namespace norvel {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::TestConsole;
using testing::WriteFile;

struct Fixture {
  TempDir dir;
  // The files by their bare names, as a user in their folder gives them:
  // rows and settings do not grow with the temporary folder's path.
  testing::InFolder in{dir.path()};
  TestConsole t{{}, 80, 25};
  Settings settings;
  Outputs outputs;
  RunFiles files;  // the locks' descriptors, which the outputs' flush uses
  Progress progress;

  Fixture(bool import, bool index, const std::string& disposition) {
    settings = ParseSettings(In() + (import ? " Y " : " N ") + Cat() + (index ? " Y " : " N ") +
                             Idx() + " " + disposition + " 10");
    WriteFile(In(), "input\r\n");
    if (import) WriteFile(Cat(), "catalog\r\n");
    if (index) WriteFile(Idx(), "index\r\n");
    // As the run opened them.
    outputs.input = *NameSnapshot(In());
    files.input_lock = File::OpenRead(In());  // the run's, which the step leases
    if (index) IndexWritten();
    if (import) {
      files.import_lock = File::OpenRead(Cat());
      outputs.import = *NameSnapshot(Cat());
      outputs.import_bytes = outputs.import.size;
    }
    if (index) files.index_lock = File::OpenRead(Idx());
  }
  // The index as the run left it after its last write.
  void IndexWritten() {
    outputs.index = *NameSnapshot(Idx());
    outputs.index_bytes = outputs.index.size;
  }
  void Start(long long lines) {
    StartProgress(t.console, progress);
    progress.line_count = lines;
  }
  std::string In() { return "IN.IDX"; }
  std::string Cat() { return "CAT.TXT"; }
  std::string Idx() { return "IDX.TXT"; }
};

TEST(Report, RowsAndColumns) {
  {
    Fixture f(true, true, "KEEP");
    f.Start(1);
    ShowReport(f.t.console, f.progress, f.settings);
    std::string head = "1 lines have been processed into files ";
    EXPECT_EQ(f.t.screen.Row(1), head + f.Cat());
    EXPECT_EQ(f.t.screen.Row(2), std::string(head.size(), ' ') + f.Idx());
  }
  {
    Fixture f(false, true, "KEEP");
    f.Start(1);
    ShowReport(f.t.console, f.progress, f.settings);
    EXPECT_EQ(f.t.screen.Row(1), "1 lines have been processed into file " + f.Idx());
    EXPECT_EQ(f.t.console.CursorRow(), 2);
    EXPECT_EQ(f.t.console.CursorColumn(), 1);
  }
  {
    Fixture f(true, false, "DELETE");
    f.Start(0);
    ShowReport(f.t.console, f.progress, f.settings);
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    std::string head = "0 lines have been processed into file ";
    EXPECT_EQ(f.t.screen.Row(1), head + f.Cat());
    EXPECT_EQ(f.t.screen.Row(2), std::string(head.size(), ' ') + f.In() + " deleted.");
  }
}

TEST(Disposition, KeepDeleteRenameCopy) {
  {
    Fixture f(true, true, "KEEP");
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    EXPECT_EQ(ReadFile(f.In()), "input\r\n");
    EXPECT_EQ(f.t.screen.Text(), "");
  }
  for (const char* other : {"DELETE", "delete", "SHRED"}) {  // all but KEEP delete
    Fixture f(true, true, other);
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    EXPECT_FALSE(Exists(f.In())) << other;
    EXPECT_TRUE(Exists(f.Idx()));
    EXPECT_EQ(f.t.screen.Row(1), f.In() + " deleted.");
  }
  {
    Fixture f(true, true, "RENAME");
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    EXPECT_EQ(ReadFile(f.In()), "index\r\n");
    EXPECT_FALSE(Exists(f.Idx()));
    EXPECT_EQ(f.t.screen.Row(1), f.In() + " deleted.");
    EXPECT_EQ(f.t.screen.Row(2), f.Idx() + " renamed to " + f.In() + ".");
  }
  {
    Fixture f(false, true, "COPY");
    std::string big(2048 * 3 + 5, 'b');  // full blocks and a short one
    WriteFile(f.Idx(), big);
    f.IndexWritten();
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    EXPECT_EQ(ReadFile(f.In()), big);
    EXPECT_FALSE(Exists(f.Idx()));
    EXPECT_EQ(f.t.screen.Row(2), f.Idx() + " copied to " + f.In() + ".");
  }
  for (const char* replace : {"RENAME", "COPY"}) {
    Fixture f(true, false, replace);  // no lightened index file this run
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    EXPECT_EQ(ReadFile(f.In()), "input\r\n");
    EXPECT_EQ(f.t.screen.Row(1),
              f.In() + " kept: there is no lightened index file to put in its place.");
  }
}

// A file touched by anyone else during the run keeps its data.
void SetModified(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(Disposition, OnlyTheRegularFilesThisRunReadAndWroteUnchanged) {
  struct Case {
    const char* what;
    const char* disposition;
    std::function<void(Fixture&)> change;
    bool index_named;  // the line names the index, not the input
    const char* says;  // behind the name
  } cases[] = {
      {"input not a regular file", "DELETE", [](Fixture& f) { f.outputs.input.id.regular = false; },
       false, " kept: it is not a regular file."},
      {"index not a regular file", "COPY", [](Fixture& f) { f.outputs.index.id.regular = false; },
       true, " kept: it is not a regular file."},
      // A newer file moved into the input's name during the run.
      {"input replaced", "DELETE",
       [](Fixture& f) {
         WriteFile(f.dir / "newer", "newer\r\n");
         std::filesystem::rename(f.dir / "newer", f.In());
       },
       false, " kept: it changed during the run."},
      // An editor saving in place, a download still writing.
      {"input written in place", "DELETE",
       [](Fixture& f) { WriteFile(f.In(), "input\r\nmore\r\n"); }, false,
       " kept: it changed during the run."},
      {"input of the same size, written later", "COPY", [](Fixture& f) { SetModified(f.In(), 1); },
       false, " kept: it changed during the run."},
      {"input gone", "RENAME", [](Fixture& f) { std::filesystem::remove(f.In()); }, false,
       " was removed during the run."},
      {"index replaced", "RENAME",
       [](Fixture& f) {
         WriteFile(f.dir / "other", "index\r\n");
         std::filesystem::rename(f.dir / "other", f.Idx());
       },
       true, " kept: it changed during the run."},
      {"index written after the run's last write", "COPY",
       [](Fixture& f) { SetModified(f.Idx(), 1); }, true, " kept: it changed during the run."},
      // Cut by another program and written on: not the bytes of this run.
      {"index of another size than was written", "RENAME",
       [](Fixture& f) { f.outputs.index_bytes = 3; }, true, " kept: it changed during the run."},
      {"index gone", "COPY", [](Fixture& f) { std::filesystem::remove(f.Idx()); }, true,
       " was removed during the run."},
      {"input now a link to itself", "COPY",
       [](Fixture& f) {
         std::filesystem::rename(f.In(), f.dir / "real");
         std::filesystem::create_symlink(f.dir / "real", f.In());
       },
       false, " kept: it changed during the run."},
  };
  for (const auto& c : cases) {
    Fixture f(false, true, c.disposition);
    c.change(f);
    std::string in_before = Exists(f.In()) ? ReadFile(f.In()) : "";
    std::string index_before = Exists(f.Idx()) ? ReadFile(f.Idx()) : "";
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    std::string named = c.index_named ? f.Idx() : f.In();
    EXPECT_EQ(f.t.screen.Text(), named + c.says) << c.what;
    EXPECT_EQ(Exists(f.In()) ? ReadFile(f.In()) : "", in_before) << c.what;
    EXPECT_EQ(Exists(f.Idx()) ? ReadFile(f.Idx()) : "", index_before) << c.what;
  }
}

TEST(Disposition, FailuresLoseNothing) {
  struct Case {
    const char* disposition;
    IoOp op;
    int sys_errno, number;
    const char* says;  // %I the input, %X the index: never the hidden copy
  } cases[] = {
      {"COPY", IoOp::kWrite, ENOSPC, 101, "cannot replace '%I': No space left on device"},
      {"COPY", IoOp::kSync, EIO, 101, "cannot replace '%I': Input/output error"},
      {"RENAME", IoOp::kRename, EXDEV, 17, "cannot rename '%X' to '%I': Invalid cross-device link"},
  };
  for (const auto& c : cases) {
    Fixture f(true, true, c.disposition);
    {
      // The new file's own steps: the outputs' flush before them has its
      // own test.
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        const bool outputs = op == IoOp::kSync && !IsHiddenName(path);
        return op == c.op && !outputs ? c.sys_errno : 0;
      });
      try {
        DisposeInput(f.t.console, f.settings, f.outputs, f.files);
        ADD_FAILURE() << "no stop";
      } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.number, c.number);
        std::string says = std::string("norvel: ") + c.says;
        says.replace(says.find("%I"), 2, f.In());
        if (says.find("%X") != std::string::npos) says.replace(says.find("%X"), 2, f.Idx());
        EXPECT_EQ(PlainErrorLine(failure), says);
      }
    }
    EXPECT_EQ(ReadFile(f.In()), "input\r\n") << c.disposition;
    EXPECT_EQ(ReadFile(f.Idx()), "index\r\n") << c.disposition;
    EXPECT_EQ(testing::FileCount(f.dir.path()), 3) << "a temporary file was left behind";
  }
}

// COPY has replaced the input when the index cannot be erased: the user
// learns that before the error.
TEST(Disposition, StepsDoneAreToldBeforeAFailure) {
  Fixture f(true, true, "COPY");
  {
    testing::ScopedFaultHook hook([&f](IoOp op, std::string_view path) {
      return op == IoOp::kErase && path == f.Idx() ? EACCES : 0;
    });
    EXPECT_THROW(DisposeInput(f.t.console, f.settings, f.outputs, f.files), IoFailure);
  }
  EXPECT_EQ(f.t.screen.Row(1), f.In() + " deleted.");
  EXPECT_EQ(f.t.screen.Row(2), f.Idx() + " copied to " + f.In() + ".");
  EXPECT_EQ(ReadFile(f.In()), "index\r\n");
  EXPECT_EQ(ReadFile(f.Idx()), "index\r\n");
}

// The index is in the input's place when the folder's flush fails: the
// user learns that before the error.
TEST(Disposition, AFolderFlushThatFailsAfterTheReplaceComesAfterItsLines) {
  for (const char* disposition : {"RENAME", "COPY"}) {
    Fixture f(true, true, disposition);
    const std::string folder = ".";  // the folder of bare names
    {
      bool exchanged = false;  // the flush of the outputs' folder comes before
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        exchanged = exchanged || op == IoOp::kExchange;
        return op == IoOp::kSync && path == folder && exchanged ? EIO : 0;
      });
      EXPECT_THROW(DisposeInput(f.t.console, f.settings, f.outputs, f.files), IoFailure)
          << disposition;
    }
    const std::string verb = std::string(disposition) == "RENAME" ? " renamed to " : " copied to ";
    EXPECT_EQ(f.t.screen.Row(1), f.In() + " deleted.") << disposition;
    EXPECT_EQ(f.t.screen.Row(2), f.Idx() + verb + f.In() + ".") << disposition;
    EXPECT_EQ(ReadFile(f.In()), "index\r\n") << disposition;
  }
}

// Nothing of the user's goes before what takes its place is on disk: both
// outputs (for COPY, the copy made of the index) and the folder that holds
// their names are flushed before the first step that touches one of the
// user's names, and RENAME and COPY flush the folder again once the input's
// name holds the index.
TEST(Disposition, NothingGoesBeforeWhatTakesItsPlaceIsOnDisk) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    Fixture f(true, true, disposition);
    std::vector<std::string> steps;  // "flush NAME", or "touch NAME" for a change of names
    {
      testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
        const bool touch = op == IoOp::kErase || op == IoOp::kRename || op == IoOp::kExchange;
        if (op != IoOp::kSync && !touch) return 0;
        const std::string name = IsHiddenName(path) ? "(hidden)" : std::string(path);
        // The new file's own hidden name is no name of the user's.
        if (!(touch && name == "(hidden)")) steps.push_back((touch ? "touch " : "flush ") + name);
        return 0;
      });
      DisposeInput(f.t.console, f.settings, f.outputs, f.files);
    }
    std::string all;
    for (const std::string& step : steps) all += step + "; ";
    const bool copy = std::string(disposition) == "COPY";
    const bool replace = copy || std::string(disposition) == "RENAME";
    const auto first_touch = std::find_if(
        steps.begin(), steps.end(), [](const std::string& s) { return s.rfind("touch ", 0) == 0; });
    ASSERT_NE(first_touch, steps.end()) << disposition << ": " << all;
    auto flushed_at = [&](const std::string& what) {
      return std::find(steps.begin(), first_touch, "flush " + what);
    };
    const auto import = flushed_at("CAT.TXT");
    const auto index = flushed_at(copy ? "(hidden)" : "IDX.TXT");
    EXPECT_NE(import, first_touch) << disposition << ": " << all;
    EXPECT_NE(index, first_touch) << disposition << ": " << all;
    // The folder after both files.
    const auto folder = std::find(std::max(import, index), first_touch, std::string("flush ."));
    EXPECT_NE(folder, first_touch) << disposition << ": the folder before the files: " << all;
    if (replace) {
      const auto exchange = std::find(first_touch, steps.end(), std::string("touch IN.IDX"));
      EXPECT_NE(std::find(exchange, steps.end(), std::string("flush .")), steps.end())
          << disposition << ": " << all;
    }
    EXPECT_EQ(Exists(f.In()) ? ReadFile(f.In()) : "", replace ? "index\r\n" : "") << disposition;
    EXPECT_EQ(testing::FileCount(f.dir.path()), 2) << disposition;
  }
}

// A failed flush of an output or its folder stops the run before the
// input's name is touched: the write's run-time error, the input kept.
TEST(Disposition, AFailedFlushOfTheOutputsKeepsTheInput) {
  for (const char* disposition : {"DELETE", "RENAME", "COPY"}) {
    for (bool folder : {false, true}) {
      Fixture f(true, true, disposition);
      const std::string failing = folder ? "." : f.Cat();
      std::string line;
      {
        testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
          return op == IoOp::kSync && path == failing ? EIO : 0;
        });
        try {
          DisposeInput(f.t.console, f.settings, f.outputs, f.files);
          ADD_FAILURE() << "no stop";
        } catch (const IoFailure& failure) {
          EXPECT_EQ(failure.number, 101);
          line = PlainErrorLine(failure);
        }
      }
      EXPECT_EQ(line, "norvel: cannot flush '" + failing + "': Input/output error") << disposition;
      EXPECT_EQ(ReadFile(f.In()), "input\r\n") << disposition;
      EXPECT_EQ(ReadFile(f.Idx()), "index\r\n") << disposition;
      EXPECT_EQ(f.t.screen.Text(), "") << disposition;
      EXPECT_EQ(testing::FileCount(f.dir.path()), 3) << disposition;
    }
  }
}

// An output reached through a link has its name in the folder the link
// leads to: that folder is flushed before the input goes.
TEST(Disposition, TheFolderFlushedIsTheOneThatHoldsAnOutputsName) {
  Fixture f(true, true, "DELETE");
  std::filesystem::create_directory(f.dir / "sub");
  std::filesystem::rename(f.Cat(), f.dir / "sub/CAT.TXT");
  std::filesystem::create_symlink("sub/CAT.TXT", f.Cat());
  f.files.import_lock = File::OpenRead(f.Cat());
  f.outputs.import = *PathSnapshot(f.Cat());  // the move set its change time
  std::vector<std::string> flushed;
  {
    testing::ScopedFaultHook hook([&](IoOp op, std::string_view path) {
      if (op == IoOp::kSync) flushed.emplace_back(path);
      return 0;
    });
    DisposeInput(f.t.console, f.settings, f.outputs, f.files);
  }
  const std::string sub = std::filesystem::canonical(f.dir / "sub").string();
  std::string all;
  for (const std::string& path : flushed) all += path + "\n";
  EXPECT_NE(std::find(flushed.begin(), flushed.end(), sub), flushed.end()) << all;
  EXPECT_FALSE(Exists(f.In()));
}

}  // namespace
}  // namespace norvel
