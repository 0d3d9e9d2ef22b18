#include "input/field_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/console_sinks.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/key_decoder.h"

#include "support/keys.h"
#include "support/screen.h"
#include "support/vt_screen.h"

namespace norvel {
namespace {

// Most cases feed key codes to the editor; the scripted ones send the
// bytes a terminal sends.
namespace bytes = testing::keys;
using namespace testing::codes;
using testing::TestConsole;

std::string K(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

struct Outcome {
  bool accepted;
  std::string text;
  int column;  // where the cursor stands at the end (the field starts in column 1)
  CursorLook look;
  std::string row;
};

// The key codes fed to a fresh edit of `proposed`, up to the one that
// ends it.
Outcome Edit(bool undo, const std::string& proposed, const std::string& codes, int width = 40,
             const std::string& allowed = "") {
  TestConsole t({}, 100, 5);
  InputState input;
  ShortString text(proposed);
  const auto w = static_cast<std::uint8_t>(width);
  FieldEditor editor = undo ? FieldEditor::ForText(t.console, input, text, allowed, w)
                            : FieldEditor::ForField(t.console, input, text, allowed, w);
  editor.Start();
  EditStep step = EditStep::kEditing;
  for (std::size_t i = 0; i < codes.size() && step == EditStep::kEditing; ++i) {
    step = editor.Act(static_cast<std::uint8_t>(codes[i]));
  }
  return {step == EditStep::kAccepted, text.str(), t.console.CursorColumn(), t.screen.look,
          t.screen.Row(1)};
}

TEST(EditText, AFieldThatScrollsTheBottomRowIsRedrawnInPlace) {
  TestConsole t({}, 20, 3);
  t.console.MoveCursor(1, 3);
  t.console.WriteText("file: ");
  InputState input;
  ShortString text("abcdefghijklmnop");  // runs past the last column
  FieldEditor editor = FieldEditor::ForText(t.console, input, text, "", 20);
  editor.Start();
  EXPECT_EQ(editor.Act(key::kEnd), EditStep::kEditing);
  EXPECT_EQ(editor.Act('Z'), EditStep::kEditing);
  EXPECT_EQ(editor.Act(key::kEnter), EditStep::kAccepted);
  EXPECT_EQ(text.str(), "abcdefghijklmnopZ");
  EXPECT_EQ(t.screen.Row(1), "");
  EXPECT_EQ(t.screen.Row(2), "file: abcdefghijklmn");
  EXPECT_EQ(t.screen.Row(3), "opZ");
  EXPECT_EQ(t.console.CursorColumn(), 4);
  EXPECT_EQ(t.console.CursorRow(), 3);
}

// A dumb terminal: one row, a cursor that only a carriage return moves
// back; every state of the row the program wrote since the last look.
struct DumbRow {
  std::string row;
  int column = 1;
  std::vector<std::string> states;
  void Feed(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\r') {
        column = 1;
        states.emplace_back();
        continue;
      }
      if (row.size() < static_cast<std::size_t>(column)) row.resize(Index(column), ' ');
      row[Index(column - 1)] = c;
      ++column;
      if (!states.empty()) states.back() += c;
    }
  }
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
};

// Keys typed at a terminal; before each read the terminal's row is
// compared with the console's.
class WatchedKeys : public testing::ScriptedKeys {
 public:
  WatchedKeys(std::string bytes, int screen) : ScriptedKeys(std::move(bytes)), screen_(screen) {
    typed = true;
  }
  int ReadByte(int timeout) override {
    char buffer[4096];
    for (ssize_t n; (n = ::read(screen_, buffer, sizeof buffer)) > 0;)
      terminal.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (console != nullptr && !terminal.states.empty()) Look();
    return ScriptedKeys::ReadByte(timeout);
  }
  void Look() {
    std::string shown = terminal.row.substr(0, terminal.row.find_last_not_of(' ') + 1);
    SCOPED_TRACE(shown);
    EXPECT_EQ(terminal.column, console->CursorColumn());
    for (const std::string& state : terminal.states) {  // never a half-done row
      EXPECT_EQ(terminal.row.compare(0, state.size(), state), 0) << state;
    }
    terminal.states.clear();
    ++looks;
  }
  DumbRow terminal;
  const Console* console = nullptr;
  int looks = 0;

 private:
  int screen_;
};

// With no moves but the carriage return, the terminal's cursor is brought
// to the edit by writing the row up to it again, and only the finished
// state of a redraw goes out: never the new text over the end of the old.
TEST(EditText, OnADumbTerminalTheCursorStandsWhereTheEditIs) {
  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  ASSERT_EQ(::fcntl(screen[0], F_SETFL, O_NONBLOCK), 0);
  // Bytes as the terminal sends them: the keys go through the decoder.
  WatchedKeys keys(
      K({"SIMIBM.IDX", bytes::kLeft, bytes::kLeft, bytes::kLeft, "Z", bytes::kBackspace,
         bytes::kBackspace, bytes::kCtrlG, bytes::kHome, bytes::kRight, bytes::kEnd, bytes::kIns,
         bytes::kLeft, "Q", bytes::kDel, "a", bytes::kEnter}),
      screen[0]);
  {
    FdOutput out(screen[1], [] {
      static long long now = 0;
      return now += FdOutput::kGapMs;  // every write a frame: every state could go out
    });
    PlainSink sink(out, 25, true);
    Console console(sink, keys, 80, 25, 1, 25);
    keys.console = &console;
    console.WriteText("   * input (SIMIBM.IDX) file: ");
    InputState input;
    ShortString text;
    EXPECT_TRUE(EditText(console, input, text, "", 40));
    EXPECT_EQ(text.str(), "a");
  }
  EXPECT_GE(keys.looks, 17);
  ::close(screen[0]);
  ::close(screen[1]);
}

// A proposed text, the keys typed, the field width; the text and cursor
// column the edit ends with.
struct EditCase {
  const char* what;
  std::string proposed, keys;
  int width;
  std::string text;
  int column;
};

// A window too small for the field's line (one row, one column): the
// field's start is off the window, so its keys cannot be drawn where they
// go; they are kept for the line, and once the window is wide again the
// line reads as the field holds it, with nothing written elsewhere.
TEST(EditText, KeysTypedWhereTheFieldsStartIsOffTheWindowAreKeptForTheLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  testing::VtScreen vt(80, 25);
  auto drain = [&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      vt.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  };
  FdOutput out(fds[1]);
  AnsiSink sink(out, 80, 25, 25);
  testing::ScriptedKeys keys;
  Console console(sink, keys, 80, 25, 1, 25);
  volatile std::sig_atomic_t changed = 0;
  int columns = 80, rows = 25;
  console.WatchTerminal(&changed, [&](int* c, int* r) {
    *c = columns;
    *r = rows;
    return true;
  });
  InputState input;
  ShortString text("IN.IDX");
  console.WriteText("   * input (SIMIBM.IDX) file: ");
  FieldEditor editor = FieldEditor::ForText(console, input, text, "", 40);
  editor.Start();
  editor.Act(static_cast<std::uint8_t>('A'));
  for (std::pair<int, int> size : {std::pair{40, 1}, {1, 1}, {1, 25}}) {
    columns = size.first;
    rows = size.second;
    vt.Resize(columns, rows);
    changed = 1;
    for (char c : std::string("BC")) editor.Act(static_cast<std::uint8_t>(c));
    editor.Act(key::kHome);
    editor.Act(key::kEnd);
    console.ShowNow();
    drain();
  }
  columns = 80;
  rows = 25;
  vt.Resize(80, 25);
  changed = 1;
  console.ActOnSignals();
  console.ShowNow();
  drain();
  EXPECT_EQ(text.str(), "ABCBCBC");
  const std::string shown = vt.Text();
  const std::string row = "   * input (SIMIBM.IDX) file: ABCBCBC\n";
  const std::size_t at = shown.find(row);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_TRUE(at == 0 || shown[at - 1] == '\n') << shown;
  EXPECT_EQ(shown.find_first_not_of("\n", at + row.size()), std::string::npos) << shown;
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(EditField, FirstKeyAndCursorStart) {
  const EditCase cases[] = {
      {"typed first key replaces", "abc", K({"x", kEnter}), 40, "x", 2},
      {"cursor key first keeps the text", "abc", K({kLeft, kEnter}), 40, "abc", 3},
      {"starts behind the text", "abc", K({kEnter}), 40, "abc", 4},
      {"empty: no first-key step", "", K({"ab", kEnter}), 40, "ab", 3},
      {"full field: cursor on the last character", "abcde", K({kEnter}), 5, "abcde", 5},
      {"full field: a typed key still replaces", "abcde", K({"x", kEnter}), 5, "x", 2},
      {"too long: End stops at the width", std::string(60, 'q'), K({kEnd, kRight, kRight, kEnter}),
       40, std::string(60, 'q'), 40},
      {"too long: cursor starts on its last character", std::string(60, 'q'), K({kEnter}), 40,
       std::string(60, 'q'), 60},
      {"too long: a typed key replaces", std::string(60, 'q'), K({"z", kEnter}), 40, "z", 2},
  };
  for (const auto& c : cases) {
    Outcome o = Edit(false, c.proposed, c.keys, c.width);
    EXPECT_TRUE(o.accepted) << c.what;
    EXPECT_EQ(o.text, c.text) << c.what;
    EXPECT_EQ(o.column, c.column) << c.what;
  }
  // The proposal is drawn in full, past the end of the field.
  EXPECT_EQ(Edit(false, std::string(60, 'q'), K({kEnter})).row, std::string(60, 'q'));
}

TEST(EditField, EditingKeys) {
  const EditCase cases[] = {
      {"Del clears the field", "abc", K({kLeft, kDel, "z", kEnter}), 40, "z", 2},
      {"Ctrl-G deletes under the cursor", "abc", K({kHome, kCtrlG, kEnter}), 40, "bc", 1},
      {"Ctrl-G at the end does nothing", "abc", K({kEnd, kCtrlG, kEnter}), 40, "abc", 4},
      {"Backspace deletes to the left", "abc", K({kLeft, kBackspace, kEnter}), 40, "ac", 2},
      {"Backspace on index 1 does nothing", "abc", K({kHome, kBackspace, kEnter}), 40, "abc", 1},
      {"keys without a meaning", "abc", K({kLeft, "\t", kDown, kPgUp, kPgDn, kF1, kEnter}), 40,
       "abc", 3},
      {"insert in the middle", "ac", K({kLeft, "b", kEnter}), 40, "abc", 3},
      {"full field: the last column is overwritten", "", K({"abcd", kEnter}), 3, "abd", 3},
      {"full field: elsewhere typing does nothing", "", K({"abc", kLeft, "x", kEnter}), 3, "abc",
       2},
      {"overwrite mode replaces", "abc", K({kHome, kIns, "xy", kEnter}), 40, "xyc", 3},
      {"overwrite at the end grows the text", "ab", K({kEnd, kIns, "cd", kEnter}), 40, "abcd", 5},
      {"Home and Right", "abc", K({kHome, kRight, kRight, kRight, kRight, kEnter}), 40, "abc", 4},
      {"Right stops at the width", "ab", K({kHome, kRight, kRight, kRight, kEnter}), 2, "ab", 2},
      {"Up is no key of this editor", "abc", K({"x", kUp, kEnter}), 40, "x", 2},
  };
  for (const auto& c : cases) {
    Outcome o = Edit(false, c.proposed, c.keys, c.width);
    EXPECT_EQ(o.text, c.text) << c.what;
    EXPECT_EQ(o.column, c.column) << c.what;
  }
}

TEST(EditField, AllowedCharactersEscAndShapes) {
  EXPECT_EQ(Edit(false, "", K({"c", " ", "a", "b", kEnter}), 40, "ab").text, "ab");
  EXPECT_EQ(Edit(false, "", K({" ~", "\xe9", "\x01", kEnter})).text, " ~");  // blank to tilde only

  Outcome esc = Edit(false, "abc", K({"x", kEsc}));
  EXPECT_FALSE(esc.accepted);
  EXPECT_EQ(esc.text, "x");

  // Insert mode is an underline in this editor, a block in the other; Ins
  // switches at once and the cursor is left in the last mode's shape.
  EXPECT_EQ(Edit(false, "", K({kEnter})).look, CursorLook::kUnderline);
  EXPECT_EQ(Edit(false, "", K({kIns, kEnter})).look, CursorLook::kBlock);
  EXPECT_EQ(Edit(true, "", K({kEnter})).look, CursorLook::kBlock);
  EXPECT_EQ(Edit(true, "", K({kIns, kEnter})).look, CursorLook::kUnderline);
  EXPECT_EQ(Edit(false, "abc", K({"x", kEnter})).row, "x");
}

TEST(EditText, UpBringsBackTheSavedText) {
  struct Case {
    const char* what;
    std::string proposed, keys;
    std::string text;
    int column;
  } cases[] = {
      {"after the first key", "abc", K({"x", kUp, kEnter}), "abc", 4},
      {"twice gives the same", "abc", K({"x", kUp, "y", kUp, kEnter}), "abc", 4},
      {"empty start: nothing saved yet", "", K({"ab", kUp, kEnter}), "ab", 3},
      {"Ctrl-G saves the text", "", K({"ab", kHome, kCtrlG, kUp, kEnter}), "ab", 1},
      {"Del saves text and place", "", K({"abc", kLeft, kDel, kUp, kEnter}), "abc", 3},
      {"End saves only the place", "", K({"abcd", kLeft, kEnd, kHome, kCtrlG, kUp, kEnter}), "abcd",
       4},
      {"typing after an undo far past the end fills with 0", "",
       K({"ab", kHome, kCtrlG, "cdefg", kEnd, kUp, "z", kEnter}), "ab000z", 7},
  };
  for (const auto& c : cases) {
    Outcome o = Edit(true, c.proposed, c.keys);
    EXPECT_EQ(o.text, c.text) << c.what;
    EXPECT_EQ(o.column, c.column) << c.what;
  }
}

// Keys from a script must fit: a key the field drops, or one that takes
// the place of a character typed before it, ends the edit. Editing keys
// still work; at a terminal none of this applies.
TEST(EditText, AnswersFromAScriptMustFit) {
  const std::string forty(40, 'p');
  struct Case {
    const char* what;
    std::string proposed, keys;
    bool fits;
  } cases[] = {
      {"40 characters", "", forty + bytes::kEnter, true},
      {"41 characters", "", forty + "q" + bytes::kEnter, false},
      {"41 typed over a proposal", "x", forty + "q" + bytes::kEnter, false},
      {"a blank", "", K({"a b", bytes::kEnter}), false},
      {"a tab", "", K({"a\tb", bytes::kEnter}), false},
      {"a UTF-8 letter", "", K({"caf\xc3\xa9", bytes::kEnter}), false},
      {"a NUL byte", "", std::string("a\0b", 3) + bytes::kEnter, false},
      {"a key without a meaning", "", K({"ab", bytes::kPgUp, bytes::kEnter}), false},
      {"overwrite mode past the width", "", K({bytes::kIns}) + forty + "q" + bytes::kEnter, false},
      {"overwrite mode up to the width", "", K({bytes::kIns}) + forty + bytes::kEnter, true},
      {"mended with Backspace", "", forty + bytes::kBackspace + "q" + bytes::kEnter, true},
      {"Esc, Del, cursor keys, Up", "ab",
       K({"xyz", bytes::kLeft, bytes::kDel, bytes::kUp, bytes::kHome, bytes::kRight, bytes::kEnd,
          bytes::kEsc}),
       true},
      {"full field, one character replaced", "",
       forty + K({bytes::kLeft, bytes::kCtrlG, "q", bytes::kEnter}), true},
  };
  ShortString path_characters;  // as the dialog allows them: no blank
  for (int c = 33; c <= 126; ++c) path_characters.Push(static_cast<std::uint8_t>(c));
  for (bool typed : {false, true}) {
    for (const auto& c : cases) {
      TestConsole t(c.keys, 100, 5);
      t.keys.typed = typed;
      InputState input;
      input.answers_must_fit = !typed;
      ShortString text(c.proposed);
      bool refused = false;
      try {
        EditText(t.console, input, text, path_characters, 40);
      } catch (const AnswerDoesNotFit&) {
        refused = true;
      }
      EXPECT_EQ(refused, !typed && !c.fits) << c.what << (typed ? " (typed)" : "");
    }
  }
}

// Fields edited in windows of every size from one cell up, the size
// changed between keys at random (a fixed seed): the console's cursor
// never leaves the window, and nothing is drawn or kept outside its rows
// (the sanitizer build sees any such write).
TEST(EditText, KeysAndNewSizesAtRandomKeepTheCursorInTheWindow) {
  unsigned seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int round = 0; round < 300; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    FdOutput out(fds[1]);
    int columns = 1 + rnd(90), rows = 1 + rnd(30);
    AnsiSink sink(out, columns, rows, rows);
    testing::ScriptedKeys keys;
    Console console(sink, keys, columns, rows, 1, rows);
    volatile std::sig_atomic_t changed = 0;
    console.WatchTerminal(&changed, [&](int* c, int* r) {
      *c = columns;
      *r = rows;
      return true;
    });
    InputState input;
    ShortString text(rnd(2) ? "IN.IDX" : "");
    for (int i = rnd(5); i > 0; --i) console.WriteLine("line");
    console.WriteText(std::string(static_cast<std::size_t>(rnd(60)), 'L'));
    FieldEditor editor = rnd(2) ? FieldEditor::ForText(console, input, text, "", 40)
                                : FieldEditor::ForField(console, input, text, "", 40);
    editor.Start();
    const std::uint8_t pool[] = {'a',        'b',       key::kLeft,      key::kRight,
                                 key::kHome, key::kEnd, key::kBackspace, key::kDel,
                                 key::kIns,  key::kUp,  key::kCtrlG};
    for (int step = 0; step < 60; ++step) {
      if (rnd(4) == 0) {
        columns = 1 + rnd(90);
        rows = 1 + rnd(30);
        changed = 1;
      }
      editor.Act(pool[rnd(sizeof pool)]);
      ASSERT_GE(console.CursorRow(), 1);
      ASSERT_LE(console.CursorRow(), console.height());
      ASSERT_GE(console.CursorColumn(), 1);
      ASSERT_LE(console.CursorColumn(), console.width());
      char buffer[65536];
      while (::read(fds[0], buffer, sizeof buffer) > 0) {
      }
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}
}  // namespace
}  // namespace norvel
