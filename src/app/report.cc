#include "app/report.h"

#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "strings/text_ops.h"

namespace norvel {

void ShowReport(Console& console, Progress& progress, const ConfigState& config,
                const Outputs& outputs) {
  int files = (outputs.make_import ? 1 : 0) + (outputs.make_index ? 1 : 0);
  console.MoveCursor(1, progress.progress_row);
  console.WriteText(std::to_string(progress.line_count) + " lines have been processed into " +
                    Plural(static_cast<std::int16_t>(files), "file").str() + " ");
  progress.spinner_column = console.CursorColumn();
  if (outputs.make_import) console.WriteLine(ConfigWord(config, 3));
  progress.progress_row = console.CursorRow();
  console.MoveCursor(progress.spinner_column, progress.progress_row);
  if (outputs.make_index) console.WriteLine(ConfigWord(config, 5));
}

namespace {

// Why a file that the disposition would erase or replace must stay, or
// nullptr when it may go. `opened` is what this run had open under `name`.
const char* KeepReason(const FileId& opened, std::string_view name, bool erased) {
  if (!opened.regular) return "it is not a regular file.";
  std::optional<FileId> now = NameId(name);
  if (!now || !now->regular || !SameFile(*now, opened)) return "it changed during the run.";
  // As rm asks before removing a write-protected file.
  if (erased && !MayWrite(name)) return "it is write-protected.";
  return nullptr;
}

}  // namespace

void DisposeInput(Console& console, const ConfigState& config, const Outputs& outputs) {
  ShortString disposition = ConfigWord(config, 6);
  ShortString input = ConfigWord(config, 1);
  ShortString index = ConfigWord(config, 5);
  if (disposition == "KEEP") return;

  bool replace = disposition == "RENAME" || disposition == "COPY";
  if (replace && !outputs.make_index) {
    console.WriteLine(input.str() + " kept: there is no lightened index file to put in its place.");
    return;
  }
  const ShortString* kept = &input;
  const char* why = KeepReason(outputs.input, input, true);
  if (why == nullptr && replace) {
    kept = &index;
    why = KeepReason(outputs.index, index, false);
  }
  if (why != nullptr) {
    console.WriteLine(kept->str() + " kept: " + why);
    return;
  }
  if (disposition == "RENAME") {
    // One step: the index file takes the input's name, replacing it, so a
    // failed rename leaves the input where it was.
    RenameFile(index, input);
    console.WriteLine(input.str() + " deleted.");
    console.WriteLine(index.str() + " renamed to " + input.str() + ".");
  } else if (disposition == "COPY") {
    CopyFile(index, input);
    EraseFile(index);
    console.WriteLine(input.str() + " deleted.");
    console.WriteLine(index.str() + " copied to " + input.str() + ".");
  } else {
    EraseFile(input);
    console.WriteLine(input.str() + " deleted.");
  }
}

}  // namespace norvel
