// The terminal's modes and the signals around them: raw while this program
// owns the keyboard in the foreground, the shell's own modes whenever it
// ends, stops or is sent to the background. Everything here may run inside
// a signal handler, so it works on plain saved data and system calls only.
#pragma once

#include <csignal>

namespace norvel {

// Set by SIGINT (Ctrl-C, the PC's Ctrl-Break).
extern volatile std::sig_atomic_t g_break_requested;
// Set when the terminal may have changed behind the console's back: a new
// size (SIGWINCH), or a return from a stop (SIGCONT).
extern volatile std::sig_atomic_t g_terminal_changed;

// Keys come from the terminal on standard input: raw mode is taken now if
// the program is in the foreground, else as soon as it is brought there.
void WantRawKeys();
// No more keys are read: the shell's modes are back, and stay so after a
// stop.
void NoMoreRawKeys();
// Whether standard output is a terminal that understands escape sequences
// and still has to be given its colour (when it got one) and cursor back on
// a way out; `autowrap`: its wrap at the right margin too (see AnsiSink).
void DrawsOnTerminal(bool on, bool colour = true, bool shapes = true, bool autowrap = false);

// The terminal the dialog draws on when it is not standard output's
// (`fd`; -1: none), and what it has to be given back on a way out.
void DialogDrawsOnTerminal(int fd, bool colour = true, bool shapes = true, bool autowrap = false);

// Puts the terminal back as it was found: default colour, visible cursor,
// wrap at the right margin, the shell's modes. Safe to call twice, and from a signal handler. What
// is written, the foreground allows (see foreground.h).
void GiveTerminalBack();

// Ctrl-C, stop (also for a read or a mode change from the background) and
// continue, resize, and every signal whose default action ends the program.
void InstallSignalHandlers();

}  // namespace norvel
