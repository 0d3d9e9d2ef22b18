#include "app/outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/error_end.h"
#include "platform/base/io_error.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/terminal/routing.h"
#include "platform/terminal/standard_error.h"
#include "strings/short_string.h"

namespace norvel {
namespace {

// The paths of the outputs the settings make, the import file first.
std::vector<const ShortString*> MadeOutputs(const Settings& settings) {
  std::vector<const ShortString*> paths;
  if (settings.make_import) paths.push_back(&settings.import);
  if (settings.make_index) paths.push_back(&settings.index);
  return paths;
}

// One of the run's files, open but not yet emptied.
struct RunFile {
  std::string path;  // as the settings give it
  File file;
  FileId id;             // the open file
  bool created = false;  // this run made the name
  File lock;             // holds the lock once taken
};

RunFile OpenOutputFile(const ShortString& path) {
  RunFile out{path.str(), {}, {}, false, {}};
  out.file = File::OpenForWriting(path, &out.created);
  out.id = out.file.Id();
  return out;
}

// An output this run made, taken away again while its name is still that
// file: nothing was converted into it. Not while another run holds it: a
// run started at the same moment may have opened the new name and be
// writing into it.
void TakeBack(std::optional<RunFile>& output) {
  if (output && output->created && output->file.TryLock()) RemoveIfStill(output->path, output->id);
}

// What was opened under `name` counts as a regular file only when the name
// itself is that file: not a link to it, not /dev/stdin; the disposition
// acts on names. A name that has gone, or that another file has taken,
// since the open is no link: the disposition's look tells what became of it.
FileId OpenedAs(FileId opened, std::string_view name) {
  const std::optional<FileId> named = NameId(name);
  const std::optional<FileId> reached = PathId(name);
  const bool through_a_link =
      named && !SameFile(*named, opened) && reached && SameFile(*reached, opened);
  opened.regular = opened.regular && !through_a_link;
  return opened;
}

// Two of the run's files that are one, where that loses data: a regular
// file or a FIFO. A device such as /dev/null takes any number of writers.
bool SameDataFile(const FileId& a, const FileId& b) {
  return SameFile(a, b) && (a.regular || a.fifo);
}

// The input first, then the outputs made.
using Files = std::vector<RunFile*>;

// The run's file that descriptor `fd` (standard output or error) writes
// into; null when none.
const RunFile* ConsoleFile(const Files& files, int fd) {
  std::optional<FileId> console = DescriptorId(fd);
  if (!console || !console->regular) return nullptr;
  for (const RunFile* f : files) {
    if (SameFile(*console, f->id)) return f;
  }
  return nullptr;
}

// The first rule that the open files break, as the line that tells the
// user; empty when none. The open files are compared, so no spelling of a
// name (links, "..", bind mounts) hides it.
std::string BrokenRule(const Files& files, const std::optional<FileId>& program) {
  for (const RunFile* f : files) {
    if (program && SameFile(f->id, *program)) {
      return f->path + " is this program's own file!";
    }
  }
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (SameDataFile(files[i]->id, files[0]->id)) {
      return "output file (" + files[i]->path + ") is the input file!";
    }
  }
  if (files.size() == 3 && SameDataFile(files[1]->id, files[2]->id)) {
    return "import file and index file are the same (" + files[1]->path + ")!";
  }
  // As with `norvel > OUT.LST`: the report would go into the file.
  for (int fd : {1, 2}) {
    if (const RunFile* f = ConsoleFile(files, fd)) return f->path + " is also the console output!";
  }
  return {};
}

// Tells a refusal on neither descriptor that writes into one of the
// files: the news would land in the file it protects. A first run learns
// only after its dialog that standard output is one (`norvel >> IN.IDX`);
// standard error alone tells it then.
void Refuse(Console& console, const std::string& refusal, const Files& files) {
  Outlets outlets = SeeOutlets(console);
  if (ConsoleFile(files, 1) != nullptr) outlets.out = Outlet::kRunFile;
  if (ConsoleFile(files, 2) != nullptr) outlets.err = Outlet::kRunFile;
  ErrorEnd(console, refusal, outlets);
}

// An output whose name leads to the program's own file, as the line that
// tells the user; empty when none. Asked before the outputs are opened:
// the running program cannot be opened for writing ("Text file busy").
std::string OwnFileByName(const Settings& settings, const std::optional<FileId>& program) {
  for (const ShortString* path : MadeOutputs(settings)) {
    std::optional<FileId> named = PathId(*path);
    if (program && named && SameFile(*named, *program)) {
      return path->str() + " is this program's own file!";
    }
  }
  return {};
}

// Whether the file's name still leads to the file that was opened.
bool StillNamed(const RunFile& f) {
  std::optional<FileId> named = PathId(f.path);
  return named && SameFile(*named, f.id);
}

// Locks each regular file and FIFO, so that a second run on one of them is
// refused instead of emptying what this one reads or writes, or taking
// lines out of its FIFO (a device takes any number). The lock is taken on
// a second descriptor: the conversion closes its own after the last line,
// and the lock must last until the disposition is done. The line that
// tells the user of a file that another run holds, or whose name no longer
// leads to it; empty when none.
std::string TakeLocks(const Files& files) {
  for (RunFile* f : files) {
    if (!f->id.regular && !f->id.fifo) continue;
    f->lock = f->file.Duplicate();
    if (!f->lock.TryLock()) return f->path + " is in use by another run!";
    // Opening an output may wait (a FIFO waits for its reader): meanwhile
    // the name may have been given to another file, or taken away, also
    // by a refused run taking back a name it made. What this run read or
    // wrote would then not be what the name holds.
    if (!StillNamed(*f)) {
      return f->path + (PathId(f->path) ? " changed" : " was removed") +
             " while the run opened its files!";
    }
  }
  return {};
}

// Empties the outputs and hands every file to the conversion.
void Start(RunFile& input, std::optional<RunFile>& import, std::optional<RunFile>& index,
           Outputs& outputs, RunFiles& files) {
  outputs.input = input.file.Snapshot();
  outputs.input.id = OpenedAs(outputs.input.id, input.path);
  files.input_lock = std::move(input.lock);
  files.input.emplace(std::move(input.file));
  if (import) {
    import->file.Truncate();
    files.import_lock = std::move(import->lock);
    files.import.emplace(std::move(import->file));
  }
  if (index) {
    index->file.Truncate();
    outputs.index.id = OpenedAs(index->id, index->path);
    files.index_lock = std::move(index->lock);
    files.index.emplace(std::move(index->file));
  }
}

}  // namespace

bool OpenRunFiles(Console& console, const Settings& settings, const std::optional<FileId>& program,
                  Outputs& outputs, RunFiles& files) {
  RunFile input{settings.input.str(), {}, {}, false, {}};
  // Opening a FIFO waits for its other end: what is written so far must be
  // on the screen by then, not held back for the next batch.
  console.ShowNow();
  input.file = File::OpenRead(input.path);
  input.id = input.file.Id();
  if (std::string own = OwnFileByName(settings, program); !own.empty()) {
    ErrorEnd(console, own);
    return false;
  }
  std::optional<RunFile> import;
  std::optional<RunFile> index;
  try {
    if (settings.make_import) import.emplace(OpenOutputFile(settings.import));
    if (settings.make_index) index.emplace(OpenOutputFile(settings.index));
    Files all{&input};
    if (import) all.push_back(&*import);
    if (index) all.push_back(&*index);
    std::string refusal = BrokenRule(all, program);
    if (refusal.empty()) refusal = TakeLocks(all);
    if (!refusal.empty()) {
      TakeBack(import);
      TakeBack(index);
      Refuse(console, refusal, all);
      return false;
    }
  } catch (IoFailure& failure) {
    TakeBack(import);
    TakeBack(index);
    // As for a refusal: no line into a file that the run opened.
    Files opened{&input};
    if (import) opened.push_back(&*import);
    failure.out_into_run_file = ConsoleFile(opened, 1) != nullptr;
    failure.err_into_run_file = ConsoleFile(opened, 2) != nullptr;
    throw;
  }
  Start(input, import, index, outputs, files);
  return true;
}

std::string RunFileOnDescriptor(const Settings& settings, int fd) {
  std::optional<FileId> console = DescriptorId(fd);
  if (!console || !console->regular) return {};
  std::vector<const ShortString*> paths{&settings.input};
  for (const ShortString* output : MadeOutputs(settings)) paths.push_back(output);
  for (const ShortString* path : paths) {
    std::optional<FileId> named = PathId(*path);
    if (named && SameFile(*named, *console)) return path->str();
  }
  return {};
}

void CloseRunFiles(RunFiles& files, Outputs& outputs) {
  files.input->Close();
  if (files.import) {
    files.import->Close();
    outputs.import_bytes = files.import->written();
    if (files.import_lock.is_open()) outputs.import = files.import_lock.Snapshot();
  }
  if (!files.index) return;
  files.index->Close();
  outputs.index_bytes = files.index->written();
  if (files.index_lock.is_open()) {
    // After the last write: its modification time is the one to find.
    const bool regular = outputs.index.id.regular;
    outputs.index = files.index_lock.Snapshot();
    outputs.index.id.regular = regular;
  }
}

void StartOutputsWriteBack(RunFiles& files) {
  for (File* output : {&files.import_lock, &files.index_lock}) {
    if (output->is_open()) output->StartWriteBack();
  }
}

void MakeOutputsDurable(RunFiles& files, bool index) {
  // Through the lock's descriptor: the outputs' own are closed by now, and
  // their names may lead elsewhere meanwhile.
  std::vector<std::string> named;  // one file of each folder
  for (File* output : {&files.import_lock, &files.index_lock}) {
    if (output == &files.index_lock && !index) continue;
    if (!output->is_open() || !S_ISREG(output->Stat().st_mode)) continue;
    output->Sync();
    // A link's target has its name in the folder the link leads to.
    const std::string name = NameReached(output->path());
    const std::string folder = FolderOf(name);
    if (std::none_of(named.begin(), named.end(),
                     [&](const std::string& f) { return FolderOf(f) == folder; })) {
      named.push_back(name);
    }
  }
  for (const std::string& path : named) SyncFolderOf(path);
}

void ReleaseRunFiles(RunFiles& files) {
  for (File* lock : {&files.input_lock, &files.import_lock, &files.index_lock}) lock->Close();
}

}  // namespace norvel
