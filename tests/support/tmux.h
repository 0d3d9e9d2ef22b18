// A real terminal for end-to-end tests: a tmux server of its own, 80x25
// unless told, a plain shell in a folder. Its socket and the shell's home
// are in a folder of the fixture's own: when the test ends, passed or
// failed, the server is killed and that folder removed, so that nothing is
// left in /tmp (tmux's tmux-UID folder) or in a home folder (the shell's
// history).
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace norvel::testing {

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs a shell command and returns what it printed.
inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// What a recording (Tmux::Record) holds once it shows `mark`: it lags
// behind the screen. After a generous wait, all it holds.
inline std::string RecordingUpTo(const std::string& file, const std::string& mark) {
  std::string all;
  for (int i = 0; i < 100; ++i) {
    all = ReadFile(file);
    if (all.find(mark) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return all;
}

class Tmux {
 public:
  explicit Tmux(const std::string& folder, int width = 80) : settled_(width, 25) {
    // The shell is named word by word, so that tmux starts it itself
    // rather than through the account's login shell (which may be nologin).
    // It keeps no history: it would be written as the server goes.
    Run("new-session -d -x " + std::to_string(width) + " -y 25 -c " + ShellQuote(folder) +
        " env -i PATH=/usr/bin:/bin HOME=" + ShellQuote(own_.path()) +
        " HISTFILE= TERM=xterm-256color 'PS1=$ ' bash --norc --noprofile");
    WaitForPrompt();
  }
  ~Tmux() {
    Run("kill-server");
    ::unlink(SocketPath().c_str());
  }
  // Where the server's socket is (the tests check it goes).
  std::string SocketPath() const { return own_ / kSocket; }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Typed as text, byte by byte.
  void Type(const std::string& text) { Run("send-keys -t 0 -l " + ShellQuote(text)); }
  // Named keys, as tmux knows them: Enter, Left, Up, BSpace, DC, IC, Escape...
  void Keys(const std::string& names) { Run("send-keys -t 0 " + names); }
  // Types a shell command and Enter once the shell waits for one: keys
  // typed while a program ends in front of it would be that program's to
  // read, and lost to the shell.
  void Command(const std::string& line) {
    WaitForPrompt();
    TypeAhead(line);
  }
  // Clears the screen and its history, once the shell waits, and waits
  // until nothing of before is left: what a test waits for next can only
  // have come after. (A text from before, still there until `clear` has
  // run, would let the wait pass at once.) False when it did not clear.
  bool Clear() {
    Command("clear");
    return WaitForScreen([this](std::string screen) {
      screen.erase(screen.find_last_not_of(" \n") + 1);
      return screen == "$" && CursorAt() == std::make_pair(2, 0);
    });
  }
  // `clear; rest` as one command, so that the screen starts with what
  // `rest` writes, once the clear has run: the screen no longer shows
  // what it did before, nor the typed line. False when it did not clear.
  bool ClearAndRun(const std::string& rest) {
    WaitForPrompt();
    const std::string before = Screen();
    TypeAhead("clear; " + rest);
    return WaitForScreen([&before](const std::string& screen) {
      return screen != before && screen.find("$ clear; ") == std::string::npos;
    });
  }
  // Typed with Enter at once: keys for the shell to read once it waits
  // again, or while a job in the background has written behind its prompt.
  void TypeAhead(const std::string& line) {
    Type(line);
    Keys("Enter");
  }

  // The window made another size, as a user drags it; it keeps that size
  // (no client of tmux's own decides it). tmux hands a new size to the
  // pane's terminal a little later (resizes close together are gathered,
  // up to a quarter of a second): `settle` waits until the terminal has
  // it, so that no size of this call reaches the program after the next
  // step of a test. A burst of resizes settles only its last.
  // False when it did not settle.
  //
  // The terminal showing the size proves nothing while sizes of a burst
  // wait in tmux's queue: one of them may be the same (the terminal has it
  // from the burst, and the queue hands it another size after), or the
  // terminal may still have it from before the burst. So after a burst the
  // window first takes a size that none of it had: that size comes only
  // as the queue's last, and when the terminal has it the queue is spent.
  bool Resize(int width, int height, bool settle = true) {
    if (!settle) {
      SendSize(width, height);
      unsettled_.emplace_back(width, height);
      return true;
    }
    if (!unsettled_.empty()) {
      int fresh = width + 1;
      while (Sent({fresh, height})) ++fresh;
      SendSize(fresh, height);
      if (!WaitForTerminalSize(fresh, height)) return false;
    }
    unsettled_.clear();
    settled_ = {width, height};
    SendSize(width, height);
    return WaitForTerminalSize(width, height);
  }

  std::string Screen(bool with_escapes = false) {
    return Run(std::string("capture-pane -p -t 0") + (with_escapes ? " -e" : ""));
  }
  // The screen and every row scrolled off its top.
  std::string History() { return Run("capture-pane -p -S - -t 0"); }
  // Where the cursor stands, 0-based: column and row of the screen.
  std::pair<int, int> CursorAt() {
    std::string at = Run("display-message -p -t 0 '#{cursor_x} #{cursor_y}'");
    int x = -1, y = -1;
    std::sscanf(at.c_str(), "%d %d", &x, &y);
    return {x, y};
  }
  bool CursorVisible() { return Run("display-message -p -t 0 '#{cursor_flag}'") == "1\n"; }
  // Whether the terminal wraps at its right margin (DECAWM on).
  bool WrapOn() { return Run("display-message -p -t 0 '#{wrap_flag}'") == "1\n"; }
  // A tmux format for the pane, "#{pid}" (the server's process) say.
  std::string Format(const std::string& format) {
    std::string value = Run("display-message -p -t 0 " + ShellQuote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  // Rows scrolled off the top so far.
  int HistorySize() { return std::stoi(Run("display-message -p -t 0 '#{history_size}'")); }
  // The shell's process.
  int ShellPid() { return std::atoi(Run("display-message -p -t 0 '#{pane_pid}'").c_str()); }
  // What the program last set as its title (OSC 2).
  std::string Title() { return Run("display-message -p -t 0 '#{pane_title}'"); }
  // The terminal device the shell runs on.
  std::string Device() {
    std::string tty = Run("display-message -p -t 0 '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }
  // From now on every byte written to the terminal is appended to `file`.
  void Record(const std::string& file) { Run("pipe-pane -t 0 " + ShellQuote("cat >> " + file)); }

  // True once the pane's terminal says `width` x `height`.
  bool WaitForTerminalSize(int width, int height, int seconds = 20) {
    const int fd = ::open(Device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool there = false;
    while (!there && std::chrono::steady_clock::now() < until) {
      struct winsize size;
      there = ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col == width && size.ws_row == height;
      if (!there) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return there;
  }

  // True once the shell's prompt stands before the cursor: the shell
  // waits for a command.
  bool AtPrompt() {
    const auto [x, y] = CursorAt();
    if (x < 2 || y < 0) return false;
    const std::string row = Run("capture-pane -p -N -t 0 -S " + std::to_string(y) + " -E " +
                                std::to_string(y));  // -N: with the blank behind "$"
    const auto end = static_cast<std::size_t>(x);
    return row.size() >= end && row.compare(end - 2, 2, "$ ") == 0;
  }
  bool WaitForPrompt(int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!AtPrompt()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // True once `seen` holds for the screen; as generous as WaitFor.
  bool WaitForScreen(const std::function<bool(const std::string&)>& seen, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!seen(Screen())) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Generous: a slow machine must not fail a test, a hung program must.
  // Until `text` stands on the screen `times` times or more.
  bool WaitForTimes(const std::string& text, int times, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const std::string screen = Screen();
      int n = 0;
      for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1))
        ++n;
      if (n >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool WaitFor(const std::string& text, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  // Named from its folder: a socket's path must fit in 108 bytes, and a
  // TMPDIR can be longer.
  static constexpr const char* kSocket = "tmux.sock";
  void SendSize(int width, int height) {
    Run("set -g window-size manual \\; resize-window -t 0 -x " + std::to_string(width) + " -y " +
        std::to_string(height));
  }
  // Whether the window had `size` since it last settled, or then.
  bool Sent(const std::pair<int, int>& size) const {
    return size == settled_ ||
           std::find(unsettled_.begin(), unsettled_.end(), size) != unsettled_.end();
  }
  std::pair<int, int> settled_;
  std::vector<std::pair<int, int>> unsettled_;  // sizes sent since
  std::string Run(const std::string& arguments) {
    // No configuration file of the user's changes the terminal under test.
    return Capture("cd " + ShellQuote(own_.path()) + " && tmux -f /dev/null -S " + kSocket + " " +
                   arguments + " 2>/dev/null");
  }
  TempDir own_;
};

}  // namespace norvel::testing
