#include "app/report.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/checked_steps.h"
#include "platform/files/file.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_names.h"
#include "platform/files/file_replace.h"
#include "platform/terminal/standard_error.h"
#include "strings/short_string.h"
#include "strings/text_ops.h"

namespace norvel {

void ShowReport(Console& console, Progress& progress, const Settings& settings) {
  int files = (settings.make_import ? 1 : 0) + (settings.make_index ? 1 : 0);
  // Over the progress row, from its first column, wherever the terminal's
  // cursor stands now: no row is named, so no resize or stop can move it.
  console.RewriteRow("");
  console.WriteText(std::to_string(progress.line_count) + " lines have been processed into " +
                    Plural(static_cast<std::int16_t>(files), "file").str() + " ");
  progress.spinner_column = console.CursorColumn();
  if (settings.make_import) console.WriteLine(settings.import);
  console.MoveToColumn(progress.spinner_column);
  if (settings.make_index) console.WriteLine(settings.index);
}

namespace {

// A Ctrl-C that came while the disposition waited for the disk (seconds,
// on a slow one) ends the run here, before anything is destroyed; from
// here on one waits for the lines that tell what became of the input.
void HoldBreakFromTheSteps(Console& console) {
  console.CheckCtrlC();
  console.HoldBreak();
}

// Why a file stays, as the rest of the line that names it: what the look
// found, one text for each.
const char* KeptBecause(Found found) {
  switch (found) {
    case Found::kGone: return " was removed during the run.";
    case Found::kNotRegular: return " kept: it is not a regular file.";
    case Found::kWriteProtected: return " kept: it is write-protected.";
    case Found::kOpenForWriting: return " kept: another program has it open for writing.";
    case Found::kSame:
    case Found::kOther:
    case Found::kChanged: break;
  }
  // An editor that saved in place or by a rename, a download still
  // writing, a touch: the user's newer data must not go.
  return " kept: it changed during the run.";
}

// What a checked step found, where it was not done: one line.
std::string Told(const StepOutcome& outcome) {
  switch (outcome.kind) {
    case StepOutcome::kDone: break;
    case StepOutcome::kKept: return outcome.path + KeptBecause(outcome.why);
    case StepOutcome::kAside:
      return outcome.path + " kept as " + outcome.aside +
             ": it changed during the run, and another file took its name.";
  }
  return {};
}

// DELETE leaves the outputs in the input's place: each that is a regular
// file must still be the one this run wrote, as long as it wrote it, under
// its name (through a link, too), or the input would go with its lines.
std::vector<ExpectedFile> OutputsInItsPlace(const Settings& settings, const Outputs& outputs,
                                            RunFiles& files) {
  struct Output {
    const ShortString& path;
    File* lock;
    const FileSnapshot& then;
    off_t bytes;
  } made[] = {{settings.import, &files.import_lock, outputs.import, outputs.import_bytes},
              {settings.index, &files.index_lock, outputs.index, outputs.index_bytes}};
  std::vector<ExpectedFile> beside;
  for (const Output& output : made) {
    if (!output.lock->is_open() || !output.lock->Id().regular) continue;
    FileSnapshot then = output.then;
    then.id.regular = true;
    beside.push_back({output.path.str(), then, output.bytes, false, -1, true});
  }
  return beside;
}

// The step that destroys, each itself the check, as it takes the file out
// of its name, that it is the one this run had (checked_steps.h).
StepOutcome TakeTheStep(Console& console, const Settings& settings, const Outputs& outputs,
                        RunFiles& files) {
  const ShortString& input = settings.input;
  const ShortString& index = settings.index;
  const ExpectedFile old_input{input.str(), outputs.input, std::nullopt, true,
                               files.input_lock.is_open() ? files.input_lock.fd() : -1};
  const ExpectedFile lightened{index.str(), outputs.index, outputs.index_bytes};
  // What a step has done is told as soon as it is done, with signals still
  // held, and goes out at once: should a later step fail (the folder's
  // flush, COPY's erasing of the index), or a SIGTERM have come meanwhile,
  // the user knows what became of the input.
  auto told = [&](const char* how) {
    return [&console, &input, &index, how] {
      TellDone(console, input.str() + " deleted.");
      if (how != nullptr) TellDone(console, index.str() + how + input.str() + ".");
    };
  };
  if (settings.disposition == Disposition::kRename) {
    return MoveOver(lightened, old_input, told(" renamed to "));
  }
  if (settings.disposition != Disposition::kCopy) {
    return RemoveExpected(old_input, OutputsInItsPlace(settings, outputs, files), told(nullptr));
  }
  const StepOutcome outcome =
      CopyOver(lightened, old_input, told(" copied to "), [&files, &console] {
        MakeOutputsDurable(files, false);
        HoldBreakFromTheSteps(console);
      });
  return outcome.kind == StepOutcome::kDone ? RemoveExpected(lightened) : outcome;
}

}  // namespace

void DisposeInput(Console& console, const Settings& settings, const Outputs& outputs,
                  RunFiles& files) {
  const Disposition disposition = settings.disposition;
  if (disposition == Disposition::kKeep) return;
  const bool replace = disposition == Disposition::kRename || disposition == Disposition::kCopy;
  if (replace && !settings.make_index) {
    TellDone(console,
             settings.input.str() + " kept: there is no lightened index file to put in its place.");
    return;
  }
  // Nothing of the user's goes before what replaces it is on disk. COPY
  // waits for it only once its copy is made: the disk writes the import
  // file meanwhile, and a long copy may still be broken with Ctrl-C.
  StartOutputsWriteBack(files);
  if (disposition != Disposition::kCopy) {
    MakeOutputsDurable(files);
    HoldBreakFromTheSteps(console);
  }
  const StepOutcome outcome = TakeTheStep(console, settings, outputs, files);
  if (outcome.kind != StepOutcome::kDone) TellDone(console, Told(outcome));
}

}  // namespace norvel
