// One test case, several terminals: tmux, which re-wraps its rows and
// pushes new rows up into its history; the xterm.js engine, which re-wraps
// and puts them downward; pyte, which cuts the rows of a narrower window
// and never joins them again, as xterm does. The two emulators run in
// tests/emulators/terminal_driver.py, on a pty of its own; the program
// gets what their terminals answer.
//
// Each Terminal starts a plain shell in a folder, 80x25 unless told; when
// it goes, passed or failed, everything in the shell's session goes too.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux.h"

namespace norvel::testing {

enum class TerminalKind { kTmux, kXtermJs, kPyte };

inline const char* NameOf(TerminalKind kind) {
  switch (kind) {
    case TerminalKind::kTmux: return "tmux";
    case TerminalKind::kXtermJs: return "xtermjs";
    case TerminalKind::kPyte: return "pyte";
  }
  return "?";
}

// Test names and messages say the terminal by its name.
inline void PrintTo(TerminalKind kind, std::ostream* out) { *out << NameOf(kind); }

// Why `kind` cannot run on this machine; empty when it can.
inline std::string MissingTerminal(TerminalKind kind) {
  static const bool pyte = std::system(NORVEL_TEST_PYTHON " -c 'import pyte' 2>/dev/null") == 0;
  static const bool node =
      std::system("node --version >/dev/null 2>&1") == 0 &&
      std::filesystem::exists(std::string(NORVEL_NODE_MODULES) + "/@xterm/headless/package.json");
  switch (kind) {
    case TerminalKind::kTmux: return {};
    case TerminalKind::kXtermJs:
      return node ? ""
                  : "no node or no @xterm/headless in " NORVEL_NODE_MODULES
                    " (npm install at configure time failed?)";
    case TerminalKind::kPyte:
      return pyte ? "" : NORVEL_TEST_PYTHON " cannot import pyte (Debian: python3-pyte)";
  }
  return {};
}

// A test run once on each terminal kind. CI installs every terminal, so
// there a missing one is a fault of its own; elsewhere its cases skip.
class OnEachTerminal : public ::testing::TestWithParam<TerminalKind> {
 protected:
  void SetUp() override {
    if (std::string why = MissingTerminal(GetParam()); !why.empty()) {
      if (std::getenv("CI") != nullptr) FAIL() << why;
      GTEST_SKIP() << why;
    }
  }
};

// The fields of /proc/PID/stat after the command's name: [0] the state,
// [2] the process group, [3] the session, [5] the terminal's foreground
// process group.
inline std::vector<std::string> StatOf(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return fields;
  std::istringstream rest(stat.substr(paren + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// True while a SIGWINCH waits for `pid` to take it.
inline bool ResizePending(int pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  unsigned long long mask = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      mask |= std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return (mask >> (SIGWINCH - 1)) & 1;
}

// The job in the foreground of `shell`'s terminal waits: none of its
// processes runs or has a new size still to take.
inline bool ForegroundWaits(int shell) {
  const std::vector<std::string> own = StatOf(shell);
  if (own.size() < 6) return true;
  const std::string group = own[5];
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> fields = StatOf(std::stoi(name));
    if (fields.size() < 6 || fields[2] != group) continue;
    if (fields[0] != "S" && fields[0] != "T" && fields[0] != "Z") return false;
    if (ResizePending(std::stoi(name))) return false;
  }
  return true;
}

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Typed as text, byte by byte.
  virtual void Type(const std::string& text) = 0;
  // Named keys, as tmux names them: Enter, Left, Home, End, BSpace, DC,
  // Escape, C-c, C-z.
  virtual void Keys(const std::string& names) = 0;
  void Command(const std::string& line) {
    Type(line);
    Keys("Enter");
  }
  // The window made another size, as a user drags it, and then Settle().
  virtual bool Resize(int width, int height) = 0;
  // The same without waiting for the program: one of a burst.
  virtual void ResizeNow(int width, int height) = 0;
  // Until the foreground job waits and all it wrote is on the screen.
  virtual bool Settle() = 0;
  virtual std::string Screen() = 0;
  // The screen and every row scrolled off its top.
  virtual std::string History() = 0;
  // Where the cursor stands, 0-based: column and row of the screen.
  virtual std::pair<int, int> CursorAt() = 0;
  // Whether a row cut by a narrower window comes back whole when it is
  // widened (the terminal re-wraps) or keeps only the cells that fitted.
  virtual bool Rewraps() const = 0;

  // Generous: a slow machine must not fail a test, a hung program must.
  bool WaitFor(const std::string& text, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

class TmuxTerminal : public Terminal {
 public:
  TmuxTerminal(const std::string& folder, int width) : tmux_(folder, width) {
    shell_ = tmux_.ShellPid();
  }
  void Type(const std::string& text) override { tmux_.Type(text); }
  void Keys(const std::string& names) override { tmux_.Keys(names); }
  bool Resize(int width, int height) override { return tmux_.Resize(width, height) && Settle(); }
  void ResizeNow(int width, int height) override { tmux_.Resize(width, height, false); }
  bool Settle() override {
    // tmux reads the pty on its own time: once the job waits, a title
    // written behind all it wrote marks the end, and tmux has taken all
    // when it shows that title.
    static int count = 0;
    const std::string mark = "settled-" + std::to_string(++count);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ForegroundWaits(shell_)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string title = "\x1b]2;" + mark + "\x07";
    const int tty = ::open(tmux_.Device().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool sent =
        tty >= 0 && ::write(tty, title.data(), title.size()) == static_cast<ssize_t>(title.size());
    if (tty >= 0) ::close(tty);
    if (!sent) return false;
    while (tmux_.Title() != mark + "\n") {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::string Screen() override { return tmux_.Screen(); }
  std::string History() override { return tmux_.History(); }
  std::pair<int, int> CursorAt() override { return tmux_.CursorAt(); }
  bool Rewraps() const override { return true; }

 private:
  Tmux tmux_;
  int shell_;
};

class EmulatedTerminal : public Terminal {
 public:
  EmulatedTerminal(TerminalKind kind, const std::string& folder, int width) : kind_(kind) {
    int to_driver[2], from_driver[2];
    if (::pipe2(to_driver, O_CLOEXEC) != 0 || ::pipe2(from_driver, O_CLOEXEC) != 0) return;
    const std::string columns = std::to_string(width);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_driver[0], 0);
      ::dup2(from_driver[1], 1);
      ::setenv("NODE_PATH", NORVEL_NODE_MODULES, 1);
      ::execl(NORVEL_TEST_PYTHON, NORVEL_TEST_PYTHON,
              NORVEL_SOURCE_DIR "/tests/emulators/terminal_driver.py",
              kind == TerminalKind::kPyte ? "pyte" : "xterm.js", columns.c_str(), "25",
              folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_driver[0]);
    ::close(from_driver[1]);
    in_ = ::fdopen(to_driver[1], "w");
    out_ = ::fdopen(from_driver[0], "r");
    if (Line().rfind("ready ", 0) == 0) WaitFor("$");
  }
  ~EmulatedTerminal() override {
    if (in_ != nullptr) {
      std::fputs("quit\n", in_);
      std::fclose(in_);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ <= 0) return;
    // The driver kills the shell's session and ends; one that hangs goes.
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void Type(const std::string& text) override {
    if (!text.empty()) Ask("type " + Hex(text));
  }
  void Keys(const std::string& names) override {
    std::istringstream words(names);
    std::string bytes;
    for (std::string name; words >> name;) bytes += KeyBytes(name);
    Type(bytes);
  }
  bool Resize(int width, int height) override {
    ResizeNow(width, height);
    return Settle();
  }
  void ResizeNow(int width, int height) override {
    Ask("resize " + std::to_string(width) + " " + std::to_string(height));
  }
  bool Settle() override { return Ask("settle 20") == "ok"; }
  std::string Screen() override { return Dump("screen").second; }
  std::string History() override { return Dump("history").second; }
  std::pair<int, int> CursorAt() override {
    const std::string at = Dump("screen").first;
    int x = -1, y = -1;
    std::sscanf(at.c_str(), "%d %d", &x, &y);
    return {x, y};
  }
  bool Rewraps() const override { return kind_ == TerminalKind::kXtermJs; }

 private:
  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
      const auto c = static_cast<unsigned char>(byte);
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    return hex;
  }
  static std::string KeyBytes(const std::string& name) {
    static const std::pair<const char*, const char*> keys[] = {
        {"Enter", "\r"},     {"BSpace", "\x7f"}, {"Escape", "\x1b"}, {"Left", "\x1b[D"},
        {"Right", "\x1b[C"}, {"Up", "\x1b[A"},   {"Down", "\x1b[B"}, {"Home", "\x1b[H"},
        {"End", "\x1b[F"},   {"DC", "\x1b[3~"},  {"IC", "\x1b[2~"},  {"C-c", "\x03"},
        {"C-z", "\x1a"},     {"'C-\\'", "\x1c"},
    };
    for (const auto& [known, bytes] : keys) {
      if (name == known) return bytes;
    }
    return name;
  }
  std::string Line() {
    std::string line;
    if (out_ == nullptr) return line;
    for (int c; (c = std::fgetc(out_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }
  std::string Ask(const std::string& command) {
    if (in_ == nullptr) return {};
    std::fputs((command + "\n").c_str(), in_);
    std::fflush(in_);
    return Line();
  }
  // The cursor's line ("X Y") and the rows.
  std::pair<std::string, std::string> Dump(const std::string& what) {
    const std::string head = Ask(what);
    if (head.rfind("ok ", 0) != 0) return {};
    std::string body(std::stoul(head.substr(3)), '\0');
    if (std::fread(body.data(), 1, body.size(), out_) != body.size()) return {};
    const std::size_t end = body.find('\n');
    return {body.substr(0, end), body.substr(end + 1)};
  }

  TerminalKind kind_;
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

inline std::unique_ptr<Terminal> OpenTerminal(TerminalKind kind, const std::string& folder,
                                              int width = 80) {
  if (kind == TerminalKind::kTmux) return std::make_unique<TmuxTerminal>(folder, width);
  return std::make_unique<EmulatedTerminal>(kind, folder, width);
}

}  // namespace norvel::testing
