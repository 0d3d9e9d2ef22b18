#include "config/config_dialog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "config/settings.h"
#include "input/choice.h"
#include "input/field_editor.h"
#include "input/number_entry.h"
#include "platform/files/file.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_replace.h"
#include "platform/terminal/console.h"
#include "strings/text_ops.h"
#include "strings/words.h"

namespace norvel {
namespace {

constexpr std::uint8_t kPathWidth = 40;

const char* StatusLine(ConfigStatus status) {
  switch (status) {
    case kStatusLoaded: return "Reconfiguration has been requested.";
    case kStatusNotConfigured: return "This program has not yet been configured.";
    case kStatusReadError:
      return "An error occurred reading the config block. We'll try to write a new one.";
    case kStatusCorrupted: return "The configuration data is corrupted.";
  }
  return "";
}

// Every printable character but the blank: a blank would split the path
// into two words and the stored settings would no longer read as seven.
ShortString PathCharacters() {
  ShortString chars;
  for (int c = 33; c <= 126; ++c) chars.Push(static_cast<std::uint8_t>(c));
  return chars;
}

struct Dialog {
  Machine& machine;
  InputState& input;
  ConfigState& config;
  Settings previous;   // the loaded settings, the source of every default
  ShortString answer;  // the path fields' buffer, kept from field to field

  Console& console() { return machine.console; }

  void Append(std::string_view text) { config.config_string.Append(text); }

  // Edited until Enter accepts a non-empty path. After Esc the editor
  // leaves the cursor inside the field; each new attempt starts at the
  // field's first column again, or the text would be drawn shifted.
  void AskPath() {
    const ShortString allowed = PathCharacters();
    const Console::Position place = console().Here();
    while (!EditText(console(), input, answer, allowed, kPathWidth) || answer.empty()) {
      console().MoveCursor(place);
    }
    // From the field's last cell: in a narrow window the field goes on in
    // the next row, which the next question must not write over.
    console().MoveCursor(place, kPathWidth - 1);
    console().WriteLine();
  }

  // A yes/no question that turns into the path field of an output file.
  // The previous path is the default only where the previous settings
  // made that file.
  void AskOutput(const char* question, int blanks, const char* label, bool made_before,
                 const ShortString& path_before) {
    const Console::Position place = console().Here();
    console().WriteText(question);
    std::uint8_t key = ChooseKey(console(), "YN", false);
    Append(" ");
    Append(std::string(1, static_cast<char>(key)));
    console().MoveCursor(place);
    console().WriteText(std::string(static_cast<std::size_t>(blanks), ' '));
    console().MoveCursor(place);
    console().WriteText(label);
    if (key == 'Y') {
      answer = made_before ? path_before : DirectoryDefault(answer);
      AskPath();
      Append(" ");
      Append(answer);
    } else {
      Append(" <NONE>");
      console().WriteLine("<none>" + std::string(29, ' '));
    }
  }

  void AskDisposition() {
    const Console::Position place = console().Here();
    console().WriteText("   * input file disposition:  [d/k/r/c] ");
    const char* word = nullptr;
    switch (ChooseKey(console(), "DYKNRC", false)) {
      case 'D':
      case 'Y': word = "DELETE"; break;
      case 'K':
      case 'N': word = "KEEP"; break;
      case 'R': word = "RENAME"; break;
      default: word = "COPY"; break;
    }
    Append(" ");
    Append(word);
    console().MoveCursor(place);
    console().WriteText(std::string("   * input file disposition:  ") + word +
                        std::string(11, ' '));
    console().WriteLine();
  }

  void AskDoedelDelay() {
    console().WriteText("   * DoedelDelay [0..255]     ");
    std::uint8_t doedel_delay = previous.doedel_delay;
    const Console::Position place = console().Here();
    while (!EditByte(console(), input, doedel_delay, config.status == kStatusLoaded)) {
      console().MoveCursor(place);  // as for the paths
    }
    console().WriteLine();
    Append(" ");
    Append(LongToStr(doedel_delay));
  }

  void AskAll() {
    console().WriteLine(StatusLine(config.status));
    console().WriteLine();
    console().WriteText("Please enter complete path and filenames");
    if (config.status == kStatusLoaded) {
      console().WriteText("  ( <return> for no change)");
      previous = ParseSettings(config.config_string);
    }
    console().WriteLine();

    console().WriteText("   * input (SIMIBM.IDX) file: ");
    answer = previous.input;
    AskPath();
    config.config_string = answer;  // stored as typed: file names here are case-sensitive

    AskOutput("   * create import file for disk cataloger? [y,n] ", 50,
              "   * cataloger import file:   ", previous.make_import, previous.import);
    AskOutput("   * create lightened index file? [y,n] ", 40,
              "   * index file:              ", previous.make_index, previous.index);
    AskDisposition();
    AskDoedelDelay();
  }

  void ShowSettings(bool other_names) {
    console().WriteLine();
    console().WriteLine("Configuration data changed. Current settings are:");
    // The settings in quotes over two rows: words 1 to 3, then 4 to 7.
    console().WriteText("\"");
    console().WriteLine(ExtractWords(config.config_string, 1, 3).view());
    console().WriteText(" ");
    console().WriteText(ExtractWords(config.config_string, 4, 4).view());
    console().WriteLine("\"");
    if (other_names) {
      // The new file takes this name only; a hard link is another name of
      // the old file.
      console().WriteLine(
          "Note: this program file has other names (hard links); they keep the old settings.");
    }
    console().WriteLine();
    console().WriteLine();
  }

  bool Store() {
    // Writing the executable may take a while: the last answer is seen
    // before it.
    console().ShowNow();
    auto storage = config.config_string.ToStorage();
    // The name itself, not what it leads to: a link put in the program's
    // name leads to it, but a rename over the name would replace the link.
    std::optional<FileId> now = NameId(config.exe_path);
    bool same_file = now && config.exe_file && SameFile(*now, *config.exe_file);
    // The step that puts the new file in place is the check that the name
    // still holds it: another file put there meanwhile stays.
    const FileId* own = same_file ? &*config.exe_file : nullptr;
    bool written =
        same_file &&
        (config.status == kStatusNotConfigured
             ? AppendConfigBlock(config.exe_path, storage.data(), kConfigDataSize, own)
             : RewriteConfigBlock(config.exe_path, storage.data(), kConfigDataSize, own));
    if (!written) return Abort();
    // The program's own file is the new one from now on: a first run goes
    // on to convert, and must not write into it.
    config.exe_file = PathId(config.exe_path);
    return true;
  }

  // The block cannot be written into the program's own file.
  bool Abort() {
    Sound(machine, 1, 150, 1);
    Sound(machine, 1, 150, 1);
    Sound(machine, 1, 300, 2);
    console().WriteLine("Strange things happen - could not write config block. Abort!");
    // The dialog's last line: out before whatever the caller tells next.
    console().ShowNow();
    return false;
  }

  bool Run() {
    // Every answer would be lost if the block cannot be written in the end,
    // so that is known before the first question, the room on disk too.
    CheckReplaceable(config.exe_path, kConfigBlockSize);
    const bool other_names = NameCount(config.exe_path) > 1;
    console().PrepareForKeys();
    // A script cannot see what a field makes of its keys: an answer that
    // does not fit ends the dialog rather than being stored changed.
    input.answers_must_fit = !console().KeysFromTerminal();
    AskAll();
    config.config_string = NormalizeBlanks(TrimChar(config.config_string, 'B', ' '), 1);
    // The summary says what is stored: only once it is, never before a
    // write that fails.
    if (!Store()) return false;
    // A Ctrl-C that came while the new file was flushed (seconds, on a
    // slow disk) could not stop the store: it waits until the summary has
    // told what was stored, then ends the run.
    console().HoldBreak();
    ShowSettings(other_names);
    // The dialog's last lines: out before whatever the run tells or waits
    // for next, also where that is another console.
    console().ShowNow();
    console().ReleaseBreak();
    return true;
  }
};

}  // namespace

ShortString DirectoryDefault(const ShortString& path) {
  std::uint8_t slash = LastPos("/", path, 0);
  std::uint8_t backslash = LastPos("\\", path, 0);
  std::uint8_t end = slash > backslash ? slash : backslash;
  return end == 0 ? ShortString() : SubStr(path, 1, end);
}

bool ConfigDialog(Machine& machine, InputState& input, ConfigState& config) {
  // Seen where its keys are typed, also when the run's output goes to a
  // file; its bells ring there too.
  Machine on_terminal{machine.DialogConsole(), machine.speaker};
  // The terminal is the dialog's only while it asks: a first run converts
  // with the shell's modes, however the dialog ends.
  struct KeysBack {
    Console& console;
    ~KeysBack() { console.DoneWithKeys(); }
  } keys_back{on_terminal.console};
  Dialog dialog{on_terminal, input, config, {}, {}};
  // Without the running program's file there is nothing the answers could
  // be written into: that is said before the first question.
  if (!config.exe_file) return dialog.Abort();
  return dialog.Run();
}

}  // namespace norvel
