#include "app/report.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/checked_steps.h"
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

// Why a file that the disposition would erase or replace must stay, as the
// rest of the line that names it; empty when it may go. `then` is the file
// as this run had it under `name`; `bytes`, when given, what it must hold.
std::string KeepReason(const FileSnapshot& then, std::string_view name, bool erased,
                       std::optional<off_t> bytes = std::nullopt) {
  if (!then.id.regular) return " kept: it is not a regular file.";
  std::optional<FileSnapshot> now = NameSnapshot(name);
  if (!now) return " was removed during the run.";
  // An editor that saved in place, a download still writing, a second name
  // given to another file: the user's newer data must not go.
  if (!now->id.regular || !Unchanged(then, *now) || (bytes && now->size != *bytes)) {
    return " kept: it changed during the run.";
  }
  // As rm asks before removing a write-protected file.
  if (erased && !MayWrite(name)) return " kept: it is write-protected.";
  return {};
}

// DELETE leaves the outputs in the input's place: each regular one must
// still be the file this run wrote under its name, as long as it wrote
// it, or the input would go with its lines lost. The line that tells of
// the first that is not; empty when all are.
std::string OutputGone(const Settings& settings, const Outputs& outputs, RunFiles& files) {
  struct Output {
    const ShortString& path;
    File* lock;
    off_t bytes;
  } made[] = {{settings.import, &files.import_lock, outputs.import_bytes},
              {settings.index, &files.index_lock, outputs.index_bytes}};
  for (const Output& output : made) {
    if (!output.lock->is_open() || !output.lock->Id().regular) continue;
    const std::string name = output.path.str();
    const std::optional<FileId> now = PathId(name);
    if (!now) return name + " was removed during the run.";
    if (!SameFile(*now, output.lock->Id()) || output.lock->Size() != output.bytes) {
      return name + " kept: it changed during the run.";
    }
  }
  return {};
}

// The line that says why the disposition does nothing, the file it names
// first; empty when it may go on.
std::string KeepLine(const Settings& settings, const Outputs& outputs, RunFiles& files,
                     bool replace) {
  const ShortString& input = settings.input;
  if (std::string why = KeepReason(outputs.input, input, true); !why.empty()) {
    return input.str() + why;
  }
  if (!replace) return OutputGone(settings, outputs, files);
  const ShortString& index = settings.index;
  const std::string why = KeepReason(outputs.index, index, false, outputs.index_bytes);
  return why.empty() ? why : index.str() + why;
}

// A Ctrl-C that came while the disposition waited for the disk (seconds,
// on a slow one) ends the run here, before anything is destroyed; from
// here on one waits for the lines that tell what became of the input.
void HoldBreakFromTheSteps(Console& console) {
  console.CheckCtrlC();
  console.HoldBreak();
}

// What a checked step found, where it was not done: one line.
std::string Told(const StepOutcome& outcome) {
  switch (outcome.kind) {
    case StepOutcome::kDone: break;
    case StepOutcome::kChanged: return outcome.path + " kept: it changed during the run.";
    case StepOutcome::kRemoved: return outcome.path + " was removed during the run.";
    case StepOutcome::kAside:
      return outcome.path + " kept as " + outcome.aside +
             ": it changed during the run, and another file took its name.";
  }
  return {};
}

// The step that destroys, each itself the check, as it takes the file out
// of its name, that it is the one this run had (checked_steps.h).
StepOutcome TakeTheStep(Console& console, const Settings& settings, const Outputs& outputs,
                        RunFiles& files) {
  const ShortString& input = settings.input;
  const ShortString& index = settings.index;
  const ExpectedFile old_input{input.str(), outputs.input};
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
  if (settings.disposition != Disposition::kCopy) return RemoveExpected(old_input, told(nullptr));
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
  if (const std::string why = KeepLine(settings, outputs, files, replace); !why.empty()) {
    TellDone(console, why);
    return;
  }
  const StepOutcome outcome = TakeTheStep(console, settings, outputs, files);
  if (outcome.kind != StepOutcome::kDone) TellDone(console, Told(outcome));
}

}  // namespace norvel
