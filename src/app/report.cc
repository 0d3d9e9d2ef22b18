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
#include "strings/text_ops.h"

namespace norvel {

void ShowReport(Console& console, Progress& progress, const ConfigState& config,
                const Outputs& outputs) {
  int files = (outputs.make_import ? 1 : 0) + (outputs.make_index ? 1 : 0);
  // Over the progress row, from its first column, wherever the terminal's
  // cursor stands now: no row is named, so no resize or stop can move it.
  console.RewriteRow("");
  console.WriteText(std::to_string(progress.line_count) + " lines have been processed into " +
                    Plural(static_cast<std::int16_t>(files), "file").str() + " ");
  progress.spinner_column = console.CursorColumn();
  if (outputs.make_import) console.WriteLine(ConfigWord(config, 3));
  console.MoveToColumn(progress.spinner_column);
  if (outputs.make_index) console.WriteLine(ConfigWord(config, 5));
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

}  // namespace

void DisposeInput(Console& console, const ConfigState& config, const Outputs& outputs,
                  RunFiles& files) {
  ShortString disposition = ConfigWord(config, 6);
  ShortString input = ConfigWord(config, 1);
  ShortString index = ConfigWord(config, 5);
  if (disposition == "KEEP") return;

  bool replace = disposition == "RENAME" || disposition == "COPY";
  if (replace && !outputs.make_index) {
    console.WriteLine(input.str() + " kept: there is no lightened index file to put in its place.");
    return;
  }
  // Nothing of the user's goes before what replaces it is on disk. COPY
  // waits for it only once its copy is made: the disk writes the import
  // file meanwhile.
  StartOutputsWriteBack(files);
  if (disposition != "COPY") MakeOutputsDurable(files);
  const ShortString* kept = &input;
  std::string why = KeepReason(outputs.input, input, true);
  if (why.empty() && replace) {
    kept = &index;
    why = KeepReason(outputs.index, index, false, outputs.index_bytes);
  }
  if (!why.empty()) {
    console.WriteLine(kept->str() + why);
    return;
  }
  // From here each step that destroys a file checks, as it takes the file
  // out of its name, that it is the one this run had (checked_steps.h).
  const ExpectedFile old_input{input.str(), outputs.input};
  const ExpectedFile lightened{index.str(), outputs.index, outputs.index_bytes};
  // What a replace has done is told as soon as it is done: should a later
  // step fail (the folder's flush, COPY's erasing of the index), the user
  // knows the input has been replaced.
  auto told = [&](const char* how) {
    return [&console, &input, &index, how] {
      console.WriteLine(input.str() + " deleted.");
      console.WriteLine(index.str() + how + input.str() + ".");
    };
  };
  StepOutcome outcome;
  if (disposition == "RENAME") {
    outcome = MoveOver(lightened, old_input, told(" renamed to "));
  } else if (disposition == "COPY") {
    outcome = CopyOver(index, old_input, told(" copied to "),
                       [&files] { MakeOutputsDurable(files, false); });
    if (outcome.kind == StepOutcome::kDone) outcome = RemoveExpected(lightened);
  } else {
    outcome = RemoveExpected(old_input);
    if (outcome.kind == StepOutcome::kDone) console.WriteLine(input.str() + " deleted.");
  }
  if (outcome.kind != StepOutcome::kDone) console.WriteLine(Told(outcome));
}

}  // namespace norvel
