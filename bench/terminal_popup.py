"""How fast the terminal host pops the menu up and gives the screen back, how many bytes a
pop-up costs the terminal, how it compares with tmux display-popup, and whether its memory
stays flat over a long session.

parlotex RUN runs a small shell script in a pseudo-terminal of this script's own: it
paints five coloured rows with non-ASCII text and parks its cursor at row 10, column 5,
then echoes what it is typed (cat, in raw mode). The script's side of the pseudo-terminal
plays the terminal, once as one that ignores the progressive keyboard enhancement (Esc is
a lone ESC, known only after the decoder's wait) and once as one that has it (after the
host's CSI > 1 u it sends Esc as CSI 27 u). Each run measures, from the write of the keys
to the read of the last byte of the host's answer:

  baseline  one key passed through the host to the child and echoed back
  menu      Alt-M until the menu is drawn (the host's answer ends with the cursor on the
            menu's first text row)
  restore   Esc until the screen is back (the answer ends with the child's cursor)

Then, in an outer tmux read in control mode (keys sent with send-keys, the pane's output
timed as it arrives), Alt-M to the menu drawn against tmux display-popup drawing its
frame, bound to the same key in a nested tmux, one after the other in each run.

The soak: parlotex RUN over a shell loop that prints 1 MB on request, with the printer
and the speech device in files: 100 MB of output, 10,000 pop-ups, each sending its first
text row to the printer (the first half) or the speech device (the second half). The
host's resident memory is read after a tenth of it (the warm-up) and at the end.

    python3 bench/terminal_popup.py [--runs N] [--soak-popups N] [--soak-megabytes N]

Exits 1 when, with the keyboard enhancement, the median Esc to restored is 5 ms or more
above the baseline, Alt-M to menu drawn is behind tmux display-popup, a pop-up writes more
than 4 KB, or the resident memory grew by more than 1 MB after the warm-up.
"""
import argparse
import fcntl
import os
import pty
import select
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "build"))
PARLOTEX = os.path.abspath(os.path.join(BUILD, "parlotex"))
ESCAPE_WAIT_MS = 25  # KeyDecoder::escapeWait
CHILD = ("printf '\\033[2J\\033[H'; "
         "for n in 1 2 3 4 5; do printf '\\033[1;3%sm row %s: Grüße ═ 日本 café \\033[0m\\r\\n' $n $n; done; "
         "stty raw -echo; printf '\\033[10;5H'; exec cat")
# The cursor on menu row 1, column 0 (the menu at the top), and the pen put back after it.
MENU_DRAWN = (b"\x1b[2;1H", b"\x1b[2;1H\x1b[0m")
KEYS_ON, KEYS_OFF = b"\x1b[>1u", b"\x1b[<u"
ALT_M = b"\x1bm"
MS_BUDGET = 5.0
BYTES_BUDGET = 4096
MEMORY_BUDGET_KB = 1024


def child_cursor(keys_echoed):
    """The child's cursor after `keys_echoed` characters echoed at row 10, column 5 (and
    the child's pen after it, when the host put it back)."""
    cursor = f"\x1b[10;{5 + keys_echoed}H".encode()
    return cursor, cursor + b"\x1b[0m"


class Terminal:
    """parlotex RUN in a pseudo-terminal whose far end this object plays."""

    def __init__(self, program, environment=None, unambiguous_keys=False):
        self.unambiguous_keys = unambiguous_keys  # the keyboard enhancement is understood
        self.enhanced = False                     # and is in force
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(PARLOTEX, ["parlotex", "RUN", *program], environment or os.environ)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))

    def read_until(self, ending, deadline_seconds=10.0):
        """Bytes until they end with `ending`; the time of the last read."""
        data = b""
        deadline = time.monotonic() + deadline_seconds
        while not data.endswith(ending):
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {ending!r} after {data[-200:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                data += os.read(self.fd, 1 << 20)
        on, off = data.rfind(KEYS_ON), data.rfind(KEYS_OFF)
        if on >= 0 or off >= 0:
            self.enhanced = self.unambiguous_keys and on > off
        return data, time.perf_counter()

    def read_until_holding(self, text, deadline_seconds=30.0):
        """Reads until `text` has come (it may come in pieces); what came after it."""
        tail = b""
        deadline = time.monotonic() + deadline_seconds
        while text not in tail:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {text!r} after {tail[-200:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                chunk = os.read(self.fd, 1 << 20)
                tail = tail[-len(text):] + chunk
                on, off = chunk.rfind(KEYS_ON), chunk.rfind(KEYS_OFF)
                if on >= 0 or off >= 0:
                    self.enhanced = self.unambiguous_keys and on > off

    def key(self, legacy, code, modifiers=1):
        """A key's bytes as the terminal sends them now."""
        if not self.enhanced:
            return legacy
        return f"\x1b[{code}u".encode() if modifiers == 1 else f"\x1b[{code};{modifiers}u".encode()

    def timed(self, keys, ending):
        start = time.perf_counter()
        os.write(self.fd, keys)
        data, end = self.read_until(ending)
        return (end - start) * 1000.0, len(data)

    def resident_kb(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def end(self):
        os.kill(self.pid, signal.SIGTERM)  # the host hangs the child up and ends
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def latencies(runs, unambiguous_keys):
    terminal = Terminal(["sh", "-c", CHILD], unambiguous_keys=unambiguous_keys)
    terminal.read_until(child_cursor(0))  # the child's screen is painted
    baseline, menu, restore, popup_bytes = [], [], [], []
    try:
        for run in range(runs):
            baseline.append(terminal.timed(b"x", b"x")[0])
            drawn_ms, drawn_bytes = terminal.timed(ALT_M, MENU_DRAWN)
            restored_ms, restored_bytes = terminal.timed(terminal.key(b"\x1b", 27), child_cursor(run + 1))
            menu.append(drawn_ms)
            restore.append(restored_ms)
            popup_bytes.append(drawn_bytes + restored_bytes)
    finally:
        terminal.end()
    return baseline, menu, restore, popup_bytes


class ControlMode:
    """An outer tmux whose one pane runs `command`, read by a control-mode client."""

    def __init__(self, folder, name, command):
        self.socket = os.path.join(folder, f"{name}.socket")
        environment = {key: value for key, value in os.environ.items() if key != "TMUX"}
        self.environment = environment
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "100",
                        "-y", "30", "-s", "main", command], check=True, env=environment)
        self.client = subprocess.Popen(["tmux", "-S", self.socket, "-C", "attach", "-t", "main"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
        self.buffer = b""

    def send(self, *keys):
        self.client.stdin.write(("send-keys -t main " + " ".join(keys) + "\n").encode())
        self.client.stdin.flush()

    def wait_for_output(self, marker, deadline_seconds=10.0):
        """Reads %output lines until the pane's output holds `marker` (as control mode
        writes it); the time of the line that held it."""
        pane_output = b""
        deadline = time.monotonic() + deadline_seconds
        descriptor = self.client.stdout.fileno()
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if line.startswith(b"%output "):
                    pane_output = pane_output[-200:] + line.split(b" ", 2)[2]
                    if marker in pane_output:
                        return time.perf_counter()
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {marker!r} after {pane_output[-200:]!r}")
            ready, _, _ = select.select([descriptor], [], [], left)
            if ready:
                self.buffer += os.read(descriptor, 1 << 16)

    def timed(self, keys, marker):
        start = time.perf_counter()
        self.send(*keys)
        return (self.wait_for_output(marker) - start) * 1000.0

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, env=self.environment)
        self.client.wait()


def against_tmux_popup(runs, folder):
    """Alt-M to menu drawn and tmux display-popup to its frame drawn, both in an outer tmux."""
    inner_config = os.path.join(folder, "inner.conf")
    with open(inner_config, "w") as out:
        out.write("set -g status off\n"
                  "bind -n M-m display-popup -w 80 -h 7 -x 0 -y 0 -E 'head -c 1 >/dev/null'\n")
    inner = ["tmux", "-u", "-S", os.path.join(folder, "inner.socket"), "-f", inner_config, "new-session",
             "sh", "-c", CHILD]
    host = ControlMode(folder, "host", shlex.join(["env", "TERM=screen", PARLOTEX, "RUN", "sh", "-c", CHILD]))
    nested = ControlMode(folder, "nested", shlex.join(["env", "TERM=screen", "LC_ALL=C.UTF-8", *inner]))
    corner = "┘".encode()  # the popup frame's last corner
    ours, theirs = [], []
    try:
        host.wait_for_output(b"\\033[10;5H")
        nested.wait_for_output(b"caf")
        for run in range(runs):
            ours.append(host.timed(["M-m"], b"\\033[2;1H"))
            host.send("Escape")
            host.wait_for_output(b"\\033[<u")  # the menu has closed
            theirs.append(nested.timed(["M-m"], corner))
            nested.send("q", "Enter")  # the popup's command ends, and the popup with it
            nested.wait_for_output(b"row 1")  # the rows under it drawn again
    finally:
        host.close()
        nested.close()
        subprocess.run(["tmux", "-S", os.path.join(folder, "inner.socket"), "kill-server"], capture_output=True)
    return ours, theirs


def soak(popups, megabytes, folder):
    """The host's resident memory after the warm-up and at the end of a long session."""
    flood = os.path.join(folder, "flood.txt")
    line = b"a line of the flood, long enough to fill a good part of a row: 0123456789\n"
    with open(flood, "wb") as out:
        out.write(line * ((1 << 20) // len(line)))
        out.write(b"flood done\n")
    printer, spoken = os.path.join(folder, "printer.out"), os.path.join(folder, "spoken.out")
    environment = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, PARLOTEX_P1=printer,
                       PARLOTEX_SPEECH=spoken, TERM="screen")
    loop = f"stty -echo; while IFS= read -r request; do cat {flood}; done"
    terminal = Terminal(["sh", "-c", loop], environment, unambiguous_keys=True)
    rounds = max(1, max(popups // 100, megabytes))
    popups_per_round, floods_per_round = popups // rounds, megabytes / rounds
    floods_done = 0.0
    warm = None
    try:
        terminal.read_until_holding(b"\x1b[H\x1b[2J")  # the host has started
        for round_number in range(rounds):
            floods_done += floods_per_round
            while floods_done >= 1:
                os.write(terminal.fd, b"f\r")
                terminal.read_until_holding(b"flood done")
                floods_done -= 1
            for popup in range(popups_per_round):
                index = round_number * popups_per_round + popup
                os.write(terminal.fd, ALT_M)
                terminal.read_until(MENU_DRAWN)
                if index in (0, popups // 2):  # the WRITE field names the printer, then the speech device
                    os.write(terminal.fd, b"\x1b[A\x1b[H\x1b[H")  # arrows and Home keep their form
                    os.write(terminal.fd, b"p1" if index == 0 else b"\x1b[3~\x1b[3~st")
                    os.write(terminal.fd, b"\x1b[B\x1b[H")
                os.write(terminal.fd, terminal.key(b"\x1bl", 108, 3))  # the first text row sent
                os.write(terminal.fd, terminal.key(b"\x1b", 27))
                terminal.read_until_holding(KEYS_OFF)
            if round_number == rounds // 10:
                warm = terminal.resident_kb()
        final = terminal.resident_kb()
    finally:
        terminal.end()
    lines = [sum(1 for _ in open(path, "rb")) if os.path.exists(path) else 0 for path in (printer, spoken)]
    return warm, final, lines


def line(name, values, base=None):
    median, worst = statistics.median(values), max(values)
    above = f"   {median - base:6.2f} ms above the baseline" if base is not None else ""
    print(f"  {name:<40} median {median:6.2f} ms   worst {worst:6.2f} ms{above}")
    return median


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--soak-popups", type=int, default=10000)
    parser.add_argument("--soak-megabytes", type=int, default=100)
    arguments = parser.parse_args()
    over = False

    print(f"terminal host, {arguments.runs} pop-ups (100x30, menu over five coloured rows):")
    for unambiguous in (False, True):
        baseline, menu, restore, popup_bytes = latencies(arguments.runs, unambiguous)
        print("  a terminal with the keyboard enhancement (Esc as CSI 27 u):" if unambiguous else
              f"  a terminal without the keyboard enhancement (Esc waits {ESCAPE_WAIT_MS} ms):")
        base = line("key through to the child (baseline)", baseline)
        line("Alt-M to menu drawn", menu, base)
        restore_median = line("Esc to screen restored", restore, base)
        print(f"  {'bytes to the terminal per pop-up':<40} median {statistics.median(popup_bytes):.0f}   "
              f"worst {max(popup_bytes)}")
        if unambiguous and (restore_median - base >= MS_BUDGET or max(popup_bytes) > BYTES_BUDGET):
            over = True

    with tempfile.TemporaryDirectory() as folder:
        if shutil.which("tmux"):
            ours, theirs = against_tmux_popup(arguments.runs, folder)
            print("in an outer tmux, keys sent with send-keys, output timed in control mode:")
            ours_median = line("Alt-M to the menu drawn (parlotex)", ours)
            theirs_median = line("M-m to the frame drawn (display-popup)", theirs)
            if ours_median >= theirs_median:
                over = True
        warm, final, lines = soak(arguments.soak_popups, arguments.soak_megabytes, folder)
        print(f"a long session: {arguments.soak_megabytes} MB of output, {arguments.soak_popups} pop-ups, "
              f"{lines[0]} lines printed and {lines[1]} spoken to files:")
        print(f"  resident memory after the warm-up {warm} kB, at the end {final} kB ({final - warm:+d} kB)")
        if final - warm > MEMORY_BUDGET_KB:
            over = True
    if over:
        print(f"over the budget: Esc under {MS_BUDGET} ms above the baseline with the keyboard enhancement, "
              f"{BYTES_BUDGET} bytes a pop-up, ahead of display-popup, {MEMORY_BUDGET_KB} kB of growth")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
