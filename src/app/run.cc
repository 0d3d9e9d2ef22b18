#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "app/convert.h"
#include "app/outputs.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/version.h"
#include "config/config_block.h"
#include "config/config_dialog.h"
#include "config/config_string.h"
#include "platform/file_identity.h"
#include "platform/io_error.h"
#include "platform/line_sink.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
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
  RunFiles files;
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
      // Settings are read only from the program's own file, when known; the
      // dialog then says why it cannot write them.
      if (run.config.exe_file) LoadConfig(run.config);
      return ConfigDialog(run.machine, run.input, run.config) ? 0 : 1;
    }
    // Any other argument: the settings are not read at all.
  } else if (!run.config.exe_file || !LoadConfig(run.config)) {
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

EarlyEnd Convert(Run& run) {
  Console& console = run.machine.console;
  ShortString input_path = ConfigWord(run.config, 1);
  run.progress.line_count = 0;
  if (!FileExists(input_path)) {
    console.WriteLine("Error: input file (" + input_path.str() + ") not found!");
    return 1;
  }
  if (!OpenRunFiles(console, run.config, run.config.exe_file, run.outputs, run.files)) return 1;
  if (run.files.index) WriteIndexHeader(*run.files.index);

  StartProgress(console, run.progress);
  LineSink* import_sink = run.files.import ? &*run.files.import : nullptr;
  LineSink* index_sink = run.files.index ? &*run.files.index : nullptr;
  TextBlocks& input = *run.files.input;
  // The progress row goes out in batches; a read that may wait shows it
  // as it stands first.
  input.BeforeWait([&console] { console.Present(); });
  TextConverter converter;
  std::string_view lines;
  while (input.Next(&lines)) {
    console.CheckBreak();  // Ctrl-C between console writes, too
    const std::size_t n = converter.Convert(lines, import_sink, index_sink);
    AdvanceProgressBy(console, run.progress, static_cast<long long>(n));
  }
  CloseRunFiles(run.files, run.outputs);
  return std::nullopt;
}

int Finish(Run& run) {
  Console& console = run.machine.console;
  ShowReport(console, run.progress, run.config, run.outputs);
  console.Present();  // a COPY of a large index takes a while: the report first
  // Once the input's fate is under way, a Ctrl-C waits for its messages:
  // the user must learn what became of the file.
  console.HoldBreak();
  DisposeInput(console, run.config, run.outputs);
  ReleaseRunFiles(run.files);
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
    // Out first: with both streams in one file (`> LOG 2>&1`) the line
    // stands where a terminal shows it, after all that was told before.
    console.Present();
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

int RunNorvel(Machine& machine, const std::vector<std::string>& arguments,
              const ProgramFile& program) {
  Run run{machine, {}, {}, {}, {}, {}};
  run.config.exe_path = program.path;
  run.config.exe_file = program.id;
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
