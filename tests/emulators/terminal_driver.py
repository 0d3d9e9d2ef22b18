#!/usr/bin/python3
"""A terminal emulator the tests can drive: a plain shell on a pty of its
own, whose output goes into an existing emulator, and commands on standard
input, one a line, each answered on standard output.

    terminal_driver.py KIND COLUMNS ROWS FOLDER

KIND is `pyte` (cuts rows on a narrowing and never re-wraps them, as xterm
does) or `xterm.js` (the @xterm/headless engine run by node, which re-wraps
and puts the new rows downward; NODE_PATH must find it). First line out:
`ready SHELL_PID`. Commands:

    type HEX         the bytes (hex) as typed keys
    resize W H       the window made W x H, as a user drags it: the
                     emulator first, then the pty (which signals the job)
    settle SECONDS   until the foreground job waits (no process of it
                     running, no SIGWINCH pending) and all it wrote is on
                     the screen; `ok` or `no`
    screen           `ok N` and N bytes: "X Y" of the cursor, then the rows
    history          the same with every row scrolled off the top first
    quit             (or the end of the input) everything of the shell's
                     session is killed
"""

import base64
import fcntl
import json
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

SIGWINCH_BIT = 1 << (signal.SIGWINCH - 1)


class Pyte:
    def __init__(self, columns, rows, answer):
        import pyte

        self.screen = pyte.HistoryScreen(columns, rows, history=1000)
        self.screen.write_process_input = lambda text: answer(text.encode())
        self.stream = pyte.ByteStream(self.screen)

    def feed(self, data):
        self.stream.feed(data)

    def resize(self, columns, rows):
        self.screen.resize(rows, columns)
        # As xterm does: the cursor stays inside the narrower window.
        self.screen.cursor.x = min(self.screen.cursor.x, columns - 1)

    def dump(self, history):
        s = self.screen
        rows = []
        if history:
            for line in s.history.top:
                rows.append("".join(line[x].data for x in range(s.columns)).rstrip())
        rows += [row.rstrip() for row in s.display]
        return rows, s.cursor.x, s.cursor.y


class XtermJs:
    def __init__(self, columns, rows, answer):
        here = os.path.dirname(os.path.abspath(__file__))
        self.node = subprocess.Popen(
            ["node", os.path.join(here, "xterm_headless.js"), str(columns), str(rows)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.answer = answer
        self.pending = b""

    def send(self, message):
        self.node.stdin.write((json.dumps(message) + "\n").encode())
        self.node.stdin.flush()

    def feed(self, data):
        self.send({"op": "data", "b64": base64.b64encode(data).decode()})

    def resize(self, columns, rows):
        self.send({"op": "resize", "cols": columns, "rows": rows})

    def handle(self, message):
        if message["op"] == "reply":
            self.answer(base64.b64decode(message["b64"]))
        return message

    def fileno(self):
        return self.node.stdout.fileno()

    def read_messages(self):
        chunk = os.read(self.node.stdout.fileno(), 65536)
        if not chunk:
            raise SystemExit("node ended")
        self.pending += chunk
        messages = []
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            messages.append(self.handle(json.loads(line)))
        return messages

    def dump(self, history):
        self.send({"op": "dump", "history": history})
        while True:
            for message in self.read_messages():
                if message["op"] == "dump":
                    return message["rows"], message["x"], message["y"]

    def close(self):
        self.node.kill()
        self.node.wait()


def start_shell(columns, rows, folder):
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.closerange(3, 1024)
        os.chdir(folder)
        # The test's own home, and no history: an interactive bash would
        # write one there as it ends.
        env = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/nonexistent"),
               "HISTFILE": "", "TERM": "xterm-256color", "PS1": "$ "}
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile"], env)
    os.close(slave)
    os.set_blocking(master, False)
    return master, pid


def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()


def pending_signals(pid):
    mask = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("SigPnd:", "ShdPnd:")):
                mask |= int(line.split()[1], 16)
    return mask


def processes_of_session(sid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = stat_fields(int(entry))
            except (OSError, ValueError):
                continue
            if int(fields[3]) == sid:
                found.append((int(entry), fields))
    return found


class Driver:
    def __init__(self, kind, columns, rows, folder):
        self.master, self.shell = start_shell(columns, rows, folder)
        self.gone = False
        answer = lambda data: os.write(self.master, data)
        self.emulator = Pyte(columns, rows, answer) if kind == "pyte" else XtermJs(columns, rows, answer)

    def drain(self):
        """Everything the pty holds now goes into the emulator."""
        while True:
            try:
                data = os.read(self.master, 65536)
            except BlockingIOError:
                return
            except OSError:  # the shell has gone
                self.gone = True
                return
            if not data:
                self.gone = True
                return
            self.emulator.feed(data)

    def job_waits(self):
        try:
            group = os.tcgetpgrp(self.master)
        except OSError:
            return True
        for pid, fields in processes_of_session(self.shell):
            if int(fields[2]) != group:
                continue
            try:
                if fields[0] not in "SZT" or pending_signals(pid) & SIGWINCH_BIT:
                    return False
            except OSError:
                continue
        return True

    def settle(self, seconds):
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            self.drain()
            # Waiting first, then nothing left to read: a job blocked in a
            # write to the pty would have left bytes there.
            if self.job_waits() and not select.select([self.master], [], [], 0)[0]:
                return True
            time.sleep(0.005)
        return False

    def screen(self, history):
        self.drain()
        rows, x, y = self.emulator.dump(history)
        text = f"{x} {y}\n" + "\n".join(rows) + "\n"
        return text.encode()

    def command(self, line):
        words = line.split()
        if words[0] == "type":
            os.set_blocking(self.master, True)
            os.write(self.master, bytes.fromhex(words[1]))
            os.set_blocking(self.master, False)
            return b"ok\n"
        if words[0] == "resize":
            columns, rows = int(words[1]), int(words[2])
            self.drain()
            self.emulator.resize(columns, rows)
            fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            return b"ok\n"
        if words[0] == "settle":
            return b"ok\n" if self.settle(float(words[1])) else b"no\n"
        if words[0] in ("screen", "history"):
            body = self.screen(words[0] == "history")
            return b"ok %d\n" % len(body) + body
        return b"unknown\n"

    def close(self):
        for pid, _ in processes_of_session(self.shell):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        try:
            os.waitpid(self.shell, 0)
        except OSError:
            pass
        if isinstance(self.emulator, XtermJs):
            self.emulator.close()
        os.close(self.master)


def main():
    kind, columns, rows, folder = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    driver = Driver(kind, columns, rows, folder)
    signal.signal(signal.SIGTERM, lambda *_: (driver.close(), os._exit(0)))
    out = sys.stdout.buffer
    out.write(b"ready %d\n" % driver.shell)
    out.flush()
    commands = b""
    try:
        while True:
            watched = [sys.stdin.fileno()] + ([] if driver.gone else [driver.master])
            if isinstance(driver.emulator, XtermJs):
                watched.append(driver.emulator.fileno())
            ready = select.select(watched, [], [])[0]
            if driver.master in ready:
                driver.drain()
            if isinstance(driver.emulator, XtermJs) and driver.emulator.fileno() in ready:
                driver.emulator.read_messages()
            if sys.stdin.fileno() in ready:
                chunk = os.read(sys.stdin.fileno(), 65536)
                if not chunk:
                    break
                commands += chunk
                while b"\n" in commands:
                    line, commands = commands.split(b"\n", 1)
                    if line.strip() == b"quit":
                        return
                    out.write(driver.command(line.decode()))
                    out.flush()
    finally:
        driver.close()


if __name__ == "__main__":
    main()
