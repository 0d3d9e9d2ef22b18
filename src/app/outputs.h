// The run's files: the input and the enabled outputs, opened under the
// rules that keep the user's data safe, and what the disposition needs to
// know of them afterwards.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "config/settings.h"
#include "platform/files/file.h"
#include "platform/files/text_blocks.h"
#include "platform/files/text_writer.h"
#include "platform/terminal/console.h"

namespace norvel {

struct Outputs {
  // The input as it was opened, and the index as this run left it after
  // its last write: the disposition erases or replaces a name only while
  // the name itself is still that file, unchanged. `id.regular` is false
  // where the name is not the file (a link, /dev/stdin).
  FileSnapshot input = {};
  FileSnapshot index = {};
  FileSnapshot import = {};  // after its last write, as the file reached
  off_t index_bytes = 0;   // what this run wrote into the index
  off_t import_bytes = 0;  // and into the import file
};

// The open files of a conversion.
struct RunFiles {
  std::optional<TextBlocks> input;
  std::optional<TextWriter> import;
  std::optional<TextWriter> index;
  // A second descriptor of each regular file and FIFO, holding the run's
  // lock on it until the disposition is done; closed where the file is none.
  File input_lock, import_lock, index_lock;
};

// Opens the input and the enabled outputs, and empties the outputs, unless
// a rule refuses: a file that is the program's own, an output that is the
// input or the other output, a file that is also the console output, or
// one that another run has open. Then the user is told, an output this run
// made for nothing is taken away again, and the result is false. Nothing
// is emptied before every rule has been asked. `program` is the program's
// own file, when known.
bool OpenRunFiles(Console& console, const Settings& settings, const std::optional<FileId>& program,
                  Outputs& outputs, RunFiles& files);

// The run's file, by the names the settings give (the input, the outputs
// to be made, links followed), that descriptor `fd` writes into when it is
// a regular file; empty when none. Asked for standard output before the
// first byte of a conversion run goes out, banner included.
std::string RunFileOnDescriptor(const Settings& settings, int fd);

// After the last line: closes the files, and notes how the index was left.
void CloseRunFiles(RunFiles& files, Outputs& outputs);

// Flushes the outputs that are regular files, and the folders that hold
// their names: before the disposition touches the input, what replaces it
// is on disk. Without `index` the lightened index is left out: COPY
// flushes its copy instead, and removes the index. A failure stops the run
// (101, "cannot flush"). StartOutputsWriteBack lets the disk begin early,
// without waiting.
void StartOutputsWriteBack(RunFiles& files);
void MakeOutputsDurable(RunFiles& files, bool index = true);

// Gives up the locks, once the disposition is done.
void ReleaseRunFiles(RunFiles& files);

}  // namespace norvel
