#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "app/convert.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/version.h"
#include "config/config_block.h"
#include "config/config_dialog.h"
#include "config/config_string.h"
#include "platform/files.h"
#include "platform/io_error.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "platform/text_blocks.h"
#include "strings/text_ops.h"

namespace norvel {
namespace {

constexpr int kLightRed = 12;
constexpr int kLightGreen = 10;

struct Run {
  Machine& machine;
  InputState input;
  ConfigState config;
  Outputs outputs;
  Progress progress;
};

void ShowBanner(Console& console) {
  console.WriteLine();
  console.SetTextColor(kLightRed);
  console.WriteText("NORVEL    Pelmarin.   Version ");
  console.WriteText(kVersion);
  console.WriteText("   ");
  console.WriteText("30-Apr-1991");
  console.WriteLine();
  console.WriteLine("Simtel20 index lightener and cataloger export.   /? for help");
  console.WriteLine();
  console.SetTextColor(kLightGreen);
}

void ShowHelp(Console& console) {
  console.WriteLine("   Syntax: NORVEL [c | ?]");
  console.WriteLine();
  console.WriteLine("   Possible parameter values:");
  console.WriteLine("         c    (Re)Configure program");
  console.WriteLine("         ?    Display this text");
  console.WriteLine();
  console.WriteLine();
  console.WriteLine();
}

// The exit status when the run ends here, before any conversion.
using EarlyEnd = std::optional<int>;

EarlyEnd ProcessCommandLine(Run& run, const std::vector<std::string>& arguments) {
  Console& console = run.machine.console;
  ShortString command;
  for (const std::string& argument : arguments) {
    command.Push(' ');
    command.Append(argument);
  }
  command = LowerStr(command);

  if (!command.empty()) {
    if (PosFrom("?", command, 1) != 0) {
      ShowHelp(console);
      return 0;
    }
    if (PosFrom("c", command, 1) != 0) {
      LoadConfig(run.config);
      return ConfigDialog(run.machine, run.input, run.config) ? 0 : 1;
    }
    // Any other argument: the settings are not read at all.
  } else if (!LoadConfig(run.config)) {
    if (!ConfigDialog(run.machine, run.input, run.config)) return 1;
  }

  run.outputs.make_import = ConfigWord(run.config, 2) == "Y";
  run.outputs.make_index = ConfigWord(run.config, 4) == "Y";
  if (!run.outputs.make_import && !run.outputs.make_index) {
    console.WriteLine("Error: nothing to do. Check configuration!");
    return 1;
  }
  run.progress.doedel_delay = SpinnerRate(run.config.config_string);
  return std::nullopt;
}

// An output file opened but not yet emptied.
struct OpenOutput {
  ShortString path;
  File file;
  bool created = false;  // this run made the name
  FileId id;
};

OpenOutput OpenOutputFile(const ShortString& path) {
  OpenOutput out{path, {}, false, {}};
  out.file = File::OpenForWriting(path, &out.created);
  out.id = out.file.Id();
  return out;
}

// An output this run made, taken away again while its name is still that
// file: nothing was converted into it.
void TakeBack(const std::optional<OpenOutput>& output) {
  if (output && output->created) RemoveIfStill(output->path, output->id);
}

// What was opened under `name` counts as a regular file only when the name
// itself is that file: not a link to it, not /dev/stdin; the disposition
// acts on names.
FileId OpenedAs(FileId opened, std::string_view name) {
  std::optional<FileId> named = NameId(name);
  opened.regular = opened.regular && named && named->regular && SameFile(*named, opened);
  return opened;
}

// Emptying an output that is the input, or writing both outputs into one
// file, would destroy data before a single line is read. The open files
// are compared, so no spelling of a name (links, "..", bind mounts) hides
// it; a file this run made for nothing is taken away again.
// True when refused, the user told.
bool RefuseSameFiles(Run& run, const FileId& input, std::optional<OpenOutput>& import,
                     std::optional<OpenOutput>& index) {
  std::string message;
  for (std::optional<OpenOutput>* output : {&import, &index}) {
    if (message.empty() && *output && SameFile((*output)->id, input)) {
      message = "Error: output file (" + (*output)->path.str() + ") is the input file!";
    }
  }
  if (message.empty() && import && index && SameFile(import->id, index->id)) {
    message = "Error: import file and index file are the same (" + import->path.str() + ")!";
  }
  if (message.empty()) return false;
  TakeBack(import);
  TakeBack(index);
  run.machine.console.WriteLine(message);
  return true;
}

// A Ctrl-C ends the run with the row showing the count it reached. The
// check also follows the terminal between frames: a resize, a job brought
// back to the foreground.
void CheckBreakShowingProgress(Console& console, Progress& progress) {
  if (console.BreakPending()) {
    console.HoldBreak();
    ShowProgress(console, progress);
    console.ReleaseBreak();
  }
  console.CheckBreak();
}

// The loop, the progress row going out in frames; a read that may wait
// shows the row as it stands first, and so does the end.
void ConvertLines(Console& console, Progress& progress, TextBlocks& input, LineSink* import,
                  LineSink* index) {
  input.BeforeWait([&console, &progress] { ShowProgress(console, progress); });
  TextConverter converter;
  std::string_view lines;
  while (input.Next(&lines)) {
    CheckBreakShowingProgress(console, progress);
    const std::size_t n = converter.Convert(lines, import, index);
    AdvanceProgressBy(console, progress, static_cast<long long>(n));
  }
  ShowProgress(console, progress);
}

EarlyEnd Convert(Run& run) {
  Console& console = run.machine.console;
  ShortString input_path = ConfigWord(run.config, 1);
  run.progress.line_count = 0;
  if (!FileExists(input_path)) {
    console.WriteLine("Error: input file (" + input_path.str() + ") not found!");
    return 1;
  }

  // Opening a FIFO waits for its other end: what is written so far must be
  // on the screen by then, not held back for the next frame.
  console.ShowNow();
  TextBlocks input = TextBlocks::Open(input_path);
  run.outputs.input = OpenedAs(input.Id(), input_path);
  std::optional<OpenOutput> import_file;
  std::optional<OpenOutput> index_file;
  if (run.outputs.make_import) import_file.emplace(OpenOutputFile(ConfigWord(run.config, 3)));
  try {
    if (run.outputs.make_index) index_file.emplace(OpenOutputFile(ConfigWord(run.config, 5)));
  } catch (const IoFailure&) {
    TakeBack(import_file);
    throw;
  }
  if (RefuseSameFiles(run, run.outputs.input, import_file, index_file)) return 1;

  std::optional<TextWriter> import;
  std::optional<TextWriter> index;
  if (import_file) {
    import_file->file.Empty();
    import.emplace(std::move(import_file->file));
  }
  if (index_file) {
    index_file->file.Empty();
    run.outputs.index = OpenedAs(index_file->id, index_file->path);
    index.emplace(std::move(index_file->file));
  }
  if (index) WriteIndexHeader(*index);

  StartProgress(console, run.progress);
  ConvertLines(console, run.progress, input, import ? &*import : nullptr,
               index ? &*index : nullptr);

  input.Close();
  if (import) import->Close();
  if (index) index->Close();
  return std::nullopt;
}

int Finish(Run& run) {
  Console& console = run.machine.console;
  ShowReport(console, run.progress, run.config, run.outputs);
  console.ShowNow();  // a COPY of a large index takes a while: the report first
  // Once the input's fate is under way, a Ctrl-C waits for its messages:
  // the user must learn what became of the file.
  console.HoldBreak();
  DisposeInput(console, run.config, run.outputs);
  console.ReleaseBreak();
  Sound(run.machine, 1, 150, 1);
  Sound(run.machine, 1, 150, 1);
  console.RestoreNormalColor();
  return 0;
}

void ReportIoFailure(Console& console, const IoFailure& failure) {
  if (console.CursorColumn() != 1) console.WriteLine();
  console.WriteLine(RuntimeErrorReport(failure));
  std::string line = PlainErrorLine(failure);
  if (StandardErrorIsTheConsole()) {
    console.WriteLine(line);  // through the console, which knows where its cursor is
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

int RunNorvel(Machine& machine, const std::vector<std::string>& arguments,
              const std::string& exe_path) {
  Run run{machine, {}, {}, {}, {}};
  run.config.exe_path = exe_path;
  SetInterruptHook([&machine] { machine.console.CheckBreak(); });
  struct Unhook {
    ~Unhook() { SetInterruptHook(nullptr); }
  } unhook;
  // The stops that arise deep inside (Ctrl-C, a failed file operation, the
  // end of the keys) come as exceptions. The inner try reports a failure or
  // the end of the keys through the console, and the console may itself end
  // the run while doing so (a Ctrl-C during the report): the outer try
  // takes that end too.
  try {
    try {
      ShowBanner(machine.console);
      if (EarlyEnd end = ProcessCommandLine(run, arguments)) return *end;
      if (EarlyEnd end = Convert(run)) return *end;
      return Finish(run);
    } catch (const IoFailure& failure) {
      ShowProgress(machine.console, run.progress);  // the count the failure stopped at
      ReportIoFailure(machine.console, failure);
      return failure.number;
    } catch (const KeyboardEnded&) {
      Console& console = machine.console;
      if (console.CursorColumn() != 1) console.WriteLine();
      console.WriteLine("Error: end of keyboard input, nothing was saved.");
      return 1;
    }
  } catch (const RunEnd& end) {
    return end.status;
  }
}

}  // namespace norvel
