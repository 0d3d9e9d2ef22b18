#include "app/run.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/convert.h"
#include "app/error_end.h"
#include "app/help.h"
#include "app/outputs.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/version.h"
#include "config/config_dialog.h"
#include "config/config_string.h"
#include "config/settings.h"
#include "input/keys.h"
#include "platform/base/io_error.h"
#include "platform/base/runtime.h"
#include "platform/files/file.h"
#include "platform/files/file_identity.h"
#include "platform/files/line_sink.h"
#include "platform/files/text_blocks.h"
#include "platform/files/text_writer.h"
#include "platform/terminal/console.h"
#include "platform/terminal/console_sinks.h"
#include "platform/terminal/routing.h"
#include "platform/terminal/standard_error.h"
#include "strings/short_string.h"

namespace norvel {
namespace {

constexpr int kLightRed = 12;
constexpr int kLightGreen = 10;
constexpr int kFrameMs = static_cast<int>(FdOutput::kGapMs);

struct Run {
  Machine& machine;
  InputState input;
  ConfigState config;
  Settings settings;  // as the stored text reads, once the run has it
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

// The dialog, on the console its keys are typed at. Drawn on that
// terminal rather than on standard output, it starts with the banner, as
// the run did there: the terminal shows the dialog whole and in order,
// while what goes to standard output (held meanwhile, see RealMachine)
// may reach the same screen only later, through `tee` or a pager. The
// keys are taken first, as the dialog itself does before it draws: from
// the background, nothing is drawn before the job stops.
bool AskForSettings(Machine& machine, InputState& input, ConfigState& config) {
  Console& dialog = machine.DialogConsole();
  if (&dialog != &machine.console) {
    dialog.PrepareForKeys();
    ShowBanner(dialog);
  }
  return ConfigDialog(machine, input, config);
}

// The exit status when the run ends here, before any conversion.
using EarlyEnd = std::optional<int>;

// The dialog has told the user on its console already; the others who
// hear it are RouteFor's to say.
int DialogFailed(Machine& machine) {
  constexpr const char* kAbort = "Strange things happen - could not write config block. Abort!";
  Outlets outlets = SeeOutlets(machine.console);
  outlets.dialog_elsewhere = &machine.DialogConsole() != &machine.console;
  const Route route = RouteFor(Line::kDialogNews, outlets);
  if (route.console) machine.console.WriteLine(kAbort);
  TellStandardError(machine.console, std::string("norvel: ") + kAbort, route.error);
  return 1;
}

EarlyEnd ProcessCommandLine(Run& run, const CommandLine& command) {
  Console& console = run.machine.console;
  switch (command.request) {
    case CommandLine::kHelpScreen: ShowHelpScreen(console); return 0;
    case CommandLine::kConfigure:
      // Settings are read only from the program's own file, when known; the
      // dialog then says why it cannot write them.
      if (run.config.exe_file) LoadConfig(run.config);
      return AskForSettings(run.machine, run.input, run.config) ? 0 : DialogFailed(run.machine);
    case CommandLine::kNothing: break;  // the settings are not read at all
    case CommandLine::kLinuxHelp:       // answered before the banner
    case CommandLine::kVersion:
    case CommandLine::kConvert:
      if ((!run.config.exe_file || !LoadConfig(run.config)) &&
          !AskForSettings(run.machine, run.input, run.config)) {
        return DialogFailed(run.machine);
      }
      break;
  }

  run.settings = ParseSettings(run.config.config_string);
  if (!run.settings.make_import && !run.settings.make_index) {
    ErrorEnd(console, "nothing to do. Check configuration!");
    if (command.request == CommandLine::kNothing) {
      TellStandardError(
          console,
          "norvel: unknown argument '" + command.unknown + "'; norvel --help shows the help",
          RouteFor(Line::kDetail, SeeOutlets(console)).error);
    }
    return 1;
  }
  run.progress.doedel_delay = run.settings.doedel_delay;
  return std::nullopt;
}

// `norvel >> IN.IDX`: the console output would go into one of the run's
// files, so not one byte goes out, banner included. The news goes to
// standard error alone, and not even there when it writes into one of
// them too. The settings are looked at quietly; any trouble with them is
// told in its place later.
EarlyEnd ConsoleIntoARunFile(Run& run, const CommandLine& command) {
  if (command.request != CommandLine::kConvert || !run.config.exe_file) return std::nullopt;
  if (!DescriptorId(1) || !DescriptorId(1)->regular) return std::nullopt;
  ConfigState stored = run.config;
  try {
    if (!LoadConfig(stored)) return std::nullopt;
  } catch (const IoFailure&) {
    return std::nullopt;
  }
  const Settings settings = ParseSettings(stored.config_string);
  const std::string file = RunFileOnDescriptor(settings, 1);
  if (file.empty()) return std::nullopt;
  Outlets outlets = SeeOutlets(run.machine.console);
  outlets.out = Outlet::kRunFile;
  if (!RunFileOnDescriptor(settings, 2).empty()) outlets.err = Outlet::kRunFile;
  return ErrorEnd(run.machine.console, file + " is also the console output!", outlets);
}

// A Ctrl-C ends the run with the row showing the count it reached. The
// check also follows the terminal between frames: a resize, a job brought
// back to the foreground.
void ActOnSignalsShowingProgress(Console& console, Progress& progress) {
  if (console.BreakPending()) {
    console.HoldBreak();
    ShowProgress(console, progress);
    console.ReleaseBreak();
  }
  console.ActOnSignals();
}

// The loop, the progress row going out in frames; a read that may wait
// shows the row as it stands first, and so does the end.
void ConvertLines(Console& console, Progress& progress, TextBlocks& input, LineSink* import,
                  LineSink* index) {
  input.BeforeWait([&console, &progress, &input] {
    // Lines that trickle in keep to the frames: the row waits for a line
    // that comes within one.
    if (!console.FrameDue() && input.InputWithin(kFrameMs)) return;
    ShowProgress(console, progress);
  });
  TextConverter converter;
  std::string_view lines;
  while (input.Next(&lines)) {
    ActOnSignalsShowingProgress(console, progress);
    const std::size_t n = converter.Convert(lines, import, index);
    AdvanceProgressBy(console, progress, static_cast<long long>(n));
  }
  ShowProgress(console, progress);
}

EarlyEnd Convert(Run& run) {
  Console& console = run.machine.console;
  const ShortString& input_path = run.settings.input;
  run.progress.line_count = 0;
  if (!FileExists(input_path))
    return ErrorEnd(console, "input file (" + input_path.str() + ") not found!");
  if (!OpenRunFiles(console, run.settings, run.config.exe_file, run.outputs, run.files)) return 1;
  if (run.files.index) WriteIndexHeader(*run.files.index);

  StartProgress(console, run.progress);
  ConvertLines(console, run.progress, *run.files.input,
               run.files.import ? &*run.files.import : nullptr,
               run.files.index ? &*run.files.index : nullptr);
  CloseRunFiles(run.files, run.outputs);
  return std::nullopt;
}

int Finish(Run& run) {
  Console& console = run.machine.console;
  ShowReport(console, run.progress, run.settings);
  console.ShowNow();  // a COPY of a large index takes a while: the report first
  // Once the input's fate is under way, a Ctrl-C waits for its messages:
  // the user must learn what became of the file. DisposeInput holds it
  // from its first step on; one that came before ends the run here.
  DisposeInput(console, run.settings, run.outputs, run.files);
  ReleaseRunFiles(run.files);
  console.ReleaseBreak();
  Sound(run.machine, 1, 150, 1);
  Sound(run.machine, 1, 150, 1);
  console.RestoreNormalColor();
  return 0;
}

void ReportIoFailure(Console& console, const IoFailure& failure, const std::string& exe_path) {
  Outlets outlets = SeeOutlets(console);
  if (failure.out_into_run_file) outlets.out = Outlet::kRunFile;
  if (failure.err_into_run_file) outlets.err = Outlet::kRunFile;
  if (RouteFor(Line::kReport, outlets).console) {
    if (console.CursorColumn() != 1) console.WriteLine();
    console.WriteLine(RuntimeErrorReport(failure));
  }
  const ErrorWay detail = RouteFor(Line::kDetail, outlets).error;
  TellStandardError(console, PlainErrorLine(failure), detail);
  const bool refused = failure.number == 5 || failure.number == 150;
  if (refused && failure.op == IoOp::kReplace && failure.path == exe_path) {
    // Typically an installed copy, run by a user who does not own it, or
    // one on a read-only file system.
    for (const std::string& line : OwnCopyHint(exe_path)) {
      TellStandardError(console, line, detail);
    }
  }
}

}  // namespace

int RunNorvel(Machine& machine, const std::vector<std::string>& arguments,
              const ProgramFile& program) {
  Run run{machine, {}, {}, {}, {}, {}, {}};
  run.config.exe_path = program.path;
  run.config.exe_file = program.id;
  SetInterruptHook([&machine] { machine.console.ActOnSignals(); });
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
      const CommandLine command = ReadCommandLine(arguments);
      if (command.request == CommandLine::kVersion) {
        machine.console.WriteLine(std::string("norvel ") + kVersion);
        return 0;
      }
      if (command.request == CommandLine::kLinuxHelp) {
        ShowLinuxHelp(machine.console, program.path);
        return 0;
      }
      if (EarlyEnd end = ConsoleIntoARunFile(run, command)) return *end;
      ShowBanner(machine.console);
      if (EarlyEnd end = ProcessCommandLine(run, command)) return *end;
      if (EarlyEnd end = Convert(run)) return *end;
      return Finish(run);
    } catch (const IoFailure& failure) {
      ShowProgress(machine.console, run.progress);  // the count the failure stopped at
      ReportIoFailure(machine.console, failure, run.config.exe_path);
      return failure.number;
    } catch (const KeyboardEnded&) {
      return ErrorEnd(machine.console, "end of keyboard input, nothing was saved.");
    } catch (const AnswerDoesNotFit&) {
      return ErrorEnd(machine.console, "an answer does not fit its field, nothing was saved.");
    }
  } catch (const RunEnd& end) {
    return end.status;
  }
}

}  // namespace norvel
