// The steps that destroy a file of the user's, each of which is itself the
// check that the file is the one this run had: the file is looked at after
// every flush, under a read lease where the system grants one, then taken
// out of its name in one step (exchanged for its replacement, or moved
// aside to a hidden name), looked at again where nothing else reaches it,
// and only then removed; a file that is not the one expected goes back
// without replacing anything. No signal handler runs between the step and
// the decision.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/file_identity.h"

namespace norvel {

// A file as this run had it under `path`, which a destroying step expects
// to find there still: the same file, as long (`bytes` when given, else
// the snapshot's size), with the same times.
struct ExpectedFile {
  std::string path;
  FileSnapshot then;
  std::optional<off_t> bytes = std::nullopt;
  // The user's file (the input), which stays while write-protected or
  // open for writing elsewhere; `held`, when not -1, a descriptor this run
  // has open on it for reading, on which the step takes its lease.
  bool users = false;
  int held = -1;
  // Looked at through a symbolic link its name may be (an output, which
  // the step leaves in place), else as the name itself.
  bool through_links = false;
};

// What a checked step found.
struct StepOutcome {
  enum Kind {
    kDone,   // the expected file is gone, its replacement (if any) in place
    kKept,   // `path` is not the file expected, as `why` says: everything stays
    kAside,  // another file had the name, and a third took it meanwhile:
             // the second is kept under `aside`
  };
  Kind kind = kDone;
  Found why = Found::kSame;
  std::string path;   // the name the outcome is about, as the user gave it
  std::string aside;  // kAside: where the file that had `path` is now
};

// The look before the step, at the name: every field compared, and for
// the user's file whether it may be written (asked first, so that a file
// removed meanwhile is told gone) and whether `lease` says another program
// writes it. `lease` may be null.
class ReadLease;
Found LookAt(const ExpectedFile& expected, const ReadLease* lease = nullptr);

// DELETE: removes the file under `old.path` when it is the expected one,
// and while each of `beside` (the outputs that take its place) still is.
// `gone` runs once it is removed, before any signal that came meanwhile
// is let through: what it tells is told even when that signal ends the run.
StepOutcome RemoveExpected(const ExpectedFile& old, const std::vector<ExpectedFile>& beside = {},
                           const std::function<void()>& gone = {});

// RENAME: puts the file under `from.path` in the place of `to.path`, when
// each is the file expected; the old one is removed. `in_place` runs once
// the old file is gone, signals still held (as `gone` above). Nothing is
// replaced where the file system cannot exchange two names in one step:
// there the target is compared once more, right before a plain rename
// over it.
StepOutcome MoveOver(const ExpectedFile& from, const ExpectedFile& to,
                     const std::function<void()>& in_place = {});

// Internal to the file layer (file_replace.cc, COPY): the file under the
// hidden name `hidden`, beside `old.path`, takes that name when what it
// holds is `old`, which is then removed. Otherwise `hidden` names the new
// file again. The caller holds signals and `lease` (may be null); a
// failure stops the run with `hidden` naming the new file.
StepOutcome SwapIn(const std::string& hidden, const ExpectedFile& old, const ReadLease* lease);

}  // namespace norvel
