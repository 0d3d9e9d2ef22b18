#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "app/convert.h"
#include "app/progress.h"
#include "app/report.h"
#include "config/config_block.h"
#include "config/config_dialog.h"
#include "config/config_string.h"
#include "platform/files.h"
#include "platform/io_error.h"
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
  Progress progress;
};

void ShowBanner(Console& console) {
  console.WriteLine();
  console.SetTextColor(kLightRed);
  console.WriteText("NORVEL    Pelmarin.   Version ");
  console.WriteText("2.6");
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

void ProcessCommandLine(Run& run, const std::vector<std::string>& arguments) {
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
      EndRun(0);
    }
    if (PosFrom("c", command, 1) != 0) {
      LoadConfig(run.config);
      ConfigDialog(run.machine, run.input, run.config);
      EndRun(0);
    }
    // Any other argument: the settings are not read at all.
  } else if (!LoadConfig(run.config)) {
    ConfigDialog(run.machine, run.input, run.config);
  }

  run.outputs.make_import = ConfigWord(run.config, 2) == "Y";
  run.outputs.make_index = ConfigWord(run.config, 4) == "Y";
  if (!run.outputs.make_import && !run.outputs.make_index) {
    console.WriteLine("Error: nothing to do. Check configuration!");
    EndRun(1);
  }
  run.progress.doedel_delay = SpinnerRate(run.config.config_string);
}

// Creating an output that is the input, or both outputs on one file,
// would destroy data before a single line is read.
void RefuseSameFiles(Run& run) {
  Console& console = run.machine.console;
  ShortString input = ConfigWord(run.config, 1);
  ShortString import = ConfigWord(run.config, 3);
  ShortString index = ConfigWord(run.config, 5);
  for (int i = 0; i < 2; ++i) {
    bool made = i == 0 ? run.outputs.make_import : run.outputs.make_index;
    const ShortString& output = i == 0 ? import : index;
    if (made && SameFile(output, input)) {
      console.WriteLine("Error: output file (" + output.str() + ") is the input file!");
      EndRun(1);
    }
  }
  if (run.outputs.make_import && run.outputs.make_index && SameFile(import, index)) {
    console.WriteLine("Error: import file and index file are the same (" + import.str() + ")!");
    EndRun(1);
  }
}

void Convert(Run& run) {
  Console& console = run.machine.console;
  ShortString input_path = ConfigWord(run.config, 1);
  run.progress.line_count = 0;
  if (!FileExists(input_path)) {
    console.WriteLine("Error: input file (" + input_path.str() + ") not found!");
    EndRun(1);
  }
  RefuseSameFiles(run);

  TextReader input = TextReader::Open(input_path);
  std::optional<TextWriter> import;
  std::optional<TextWriter> index;
  if (run.outputs.make_import) import.emplace(TextWriter::Create(ConfigWord(run.config, 3)));
  if (run.outputs.make_index) index.emplace(TextWriter::Create(ConfigWord(run.config, 5)));
  if (index) WriteIndexHeader(*index);

  StartProgress(console, run.progress);
  LineSink* import_sink = import ? &*import : nullptr;
  LineSink* index_sink = index ? &*index : nullptr;
  while (!input.AtEnd()) {
    console.CheckBreak();  // Ctrl-C between console writes, too
    ShortString line = input.ReadLine();
    AdvanceProgress(console, run.progress);
    ConvertRecord(line, import_sink, index_sink);
  }

  input.Close();
  if (import) import->Close();
  if (index) index->Close();
}

void Finish(Run& run) {
  Console& console = run.machine.console;
  ShowReport(console, run.progress, run.config, run.outputs);
  // Once the input's fate is under way, a Ctrl-C waits for its messages:
  // the user must learn what became of the file.
  console.HoldBreak();
  DisposeInput(console, run.config, run.outputs);
  console.ReleaseBreak();
  Sound(run.machine, 1, 150, 1);
  Sound(run.machine, 1, 150, 1);
  console.RestoreNormalColor();
  EndRun(0);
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
  try {
    try {
      ShowBanner(machine.console);
      ProcessCommandLine(run, arguments);
      Convert(run);
      Finish(run);
    } catch (const IoFailure& failure) {
      ReportIoFailure(machine.console, failure);
      return failure.number;
    }
  } catch (const RunEnd& end) {
    return end.status;
  }
  return 0;
}

}  // namespace norvel
