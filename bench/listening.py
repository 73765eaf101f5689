"""How soon the terminal host speaks for a listening user, and what listening costs it.

parlotex RUN runs in a pseudo-terminal of this script's own (100x30), which reads all it
is sent; the speech goes to a FIFO this script reads (PARLOTEX_SPEECH), each utterance's
lines as they are spoken. Four figures:

  new output     PARLOTEX_READ_NEW=on; a child that prints a line for each byte it is
                 sent and notes the time of its last write: from then until the line is
                 read from the FIFO, less the settle time the host waits for the child
                 to pause
  typed echo     PARLOTEX_ECHO=characters over a child that echoes nothing: from the
                 write of a key until its character is read from the FIFO
  tracking       bash with a line typed, then Left again and again: from the write of
                 the key until the character the cursor reached is read from the FIFO
                 (bash's answer included)
  flood CPU      the host's own CPU (/proc/PID/schedstat) while `cat` floods it with
                 N megabytes, with every listening setting on and with all of them off,
                 in turns, the best of five rounds each
  idle CPU       the host's CPU over two seconds in which nothing happens, once after
                 new output was spoken and once with a cursor key that was never answered

    python3 bench/listening.py [--runs N] [--megabytes N]

Exits 1 when a median latency is over 5 ms (above the settle time for new output), the
flood costs more than 1.10 times the CPU with listening on, or an idle host spends more
than 1 ms of CPU in two seconds.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "build"))
PARLOTEX = os.path.abspath(os.path.join(BUILD, "parlotex"))
SETTLE_MS = 100.0  # Listener::settleTime
MS_BUDGET = 5.0
FLOOD_CPU_RATIO = 1.10
IDLE_CPU_MS = 1.0
FLOOD_ROUNDS = 5

# Prints "output N" for each byte read, then notes when its write ended (CLOCK_MONOTONIC).
PRINTER = r"""
import os, sys, time, tty
tty.setraw(0)
os.write(1, b"READY\r\n")
n = 0
while os.read(0, 1):
    n += 1
    os.write(1, b"output %d\r\n" % n)
    with open(sys.argv[1], "a") as times:
        times.write("%d %.6f\n" % (n, time.clock_gettime(time.CLOCK_MONOTONIC)))
"""


def now_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0


def host_cpu_ms(pid):
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e6


class Host:
    def __init__(self, program, settings, speech):
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
                       "TERM": "xterm", "PS1": "$ ", "PARLOTEX_SPEECH": speech, **settings}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(PARLOTEX, ["parlotex", "RUN", *program], environment)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        self.shown = b""

    def drain(self, until=None, seconds=30.0):
        """Reads what the host shows; with `until`, until it holds that."""
        deadline = time.monotonic() + seconds
        while True:
            if until is not None and until in self.shown[-(len(until) + (1 << 16)):]:
                return
            left = deadline - time.monotonic()
            if left <= 0:
                if until is None:
                    return
                raise TimeoutError(f"no {until!r} after {self.shown[-300:]!r}")
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.05 if until is None else left))
            if ready:
                self.shown = (self.shown + os.read(self.fd, 1 << 20))[-(1 << 20):]
            elif until is None:
                return

    def close(self):
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class Speech:
    """The FIFO the host speaks into, read line by line."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "speech")
        os.mkfifo(self.path)
        self.reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.keeper = os.open(self.path, os.O_WRONLY)  # no end of file between utterances
        self.pending = b""

    def line(self, host, seconds=10.0):
        """The next line spoken, and when it was read; the host's screen is read meanwhile."""
        deadline = time.monotonic() + seconds
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"nothing spoken; the host shows {host.shown[-300:]!r}")
            ready, _, _ = select.select([self.reader, host.fd], [], [], left)
            if self.reader in ready:
                try:
                    self.pending += os.read(self.reader, 65536)
                except BlockingIOError:
                    pass
            if host.fd in ready:
                host.shown = (host.shown + os.read(host.fd, 1 << 20))[-(1 << 20):]
        at = now_ms()
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode(), at

    def until(self, host, text):
        while True:
            line, at = self.line(host)
            if line == text:
                return at

    def quiet(self, host):
        """Everything spoken so far read and dropped."""
        host.drain()
        try:
            while os.read(self.reader, 65536):
                pass
        except BlockingIOError:
            pass
        self.pending = b""

    def close(self):
        os.close(self.keeper)
        os.close(self.reader)


def new_output(runs, folder, speech):
    times = os.path.join(folder, "times")
    host = Host(["python3", "-c", PRINTER, times], {"PARLOTEX_READ_NEW": "on"}, speech.path)
    try:
        host.drain(b"READY")
        speech.until(host, "READY")
        waits = []
        for n in range(1, runs + 1):
            os.write(host.fd, b"x")
            heard = speech.until(host, f"output {n}")
            with open(times) as noted:
                written = float(noted.read().split("\n")[n - 1].split()[1]) * 1000.0
            waits.append(heard - written - SETTLE_MS)
        return waits
    finally:
        host.close()


def typed_echo(runs, speech):
    host = Host(["sh", "-c", "stty raw -echo; printf READY; exec cat >/dev/null"],
                {"PARLOTEX_ECHO": "characters"}, speech.path)
    try:
        host.drain(b"READY")
        waits = []
        for n in range(runs):
            character = "abcdefghijklmnopqrstuvwxyz"[n % 26]
            start = now_ms()
            os.write(host.fd, character.encode())
            waits.append(speech.until(host, character) - start)
        return waits
    finally:
        host.close()


def tracking(runs, speech):
    host = Host(["bash", "--norc", "--noprofile"], {"PARLOTEX_TRACK": "on"}, speech.path)
    try:
        host.drain(b"$ ")
        runs = min(runs, 90)  # the line stays on its row
        line = "".join("abcdefghijklmnopqrstuvwxyz"[n % 26] for n in range(runs + 1))
        os.write(host.fd, line.encode())
        host.drain(line[-8:].encode())
        waits = []
        for n in range(runs):
            expected = line[-(n + 1)]  # the cursor starts after the line's end
            start = now_ms()
            os.write(host.fd, b"\x1b[D")
            waits.append(speech.until(host, expected) - start)
        return waits
    finally:
        host.close()


def flood_cpu(megabytes, listening, folder, speech):
    data = os.path.join(folder, "flood.txt")
    if not os.path.exists(data):
        with open(data, "w") as flood:
            line_number = 0
            while flood.tell() < megabytes << 20:
                line_number += 1
                flood.write(f"{line_number:08d} the quick brown fox jumps over the lazy dog, again and again\n")
    settings = {"PARLOTEX_READ_NEW": "on", "PARLOTEX_ECHO": "characters"} if listening else {}
    host = Host(["sh", "-c", f"printf READY; read x; cat {data}; printf 'FLOOD''DONE'; exec cat"], settings, speech.path)
    try:
        host.drain(b"READY")
        speech.quiet(host)
        before = host_cpu_ms(host.pid)
        os.write(host.fd, b"\r")
        host.drain(b"FLOODDONE", seconds=120.0)
        spent = host_cpu_ms(host.pid) - before
        if listening:
            speech.until(host, "FLOODDONE")  # the last screenful, spoken at the end
        return spent
    finally:
        host.close()


def idle_cpu(folder, speech):
    """CPU over two idle seconds after new output was spoken, and with a key unanswered."""
    host = Host(["sh", "-c", "stty raw -echo; printf READY; exec cat >/dev/null"],
                {"PARLOTEX_READ_NEW": "on", "PARLOTEX_ECHO": "characters"}, speech.path)
    try:
        host.drain(b"READY")
        speech.until(host, "READY")
        spent = []
        for key in (b"", b"\x1b[D"):
            if key:
                os.write(host.fd, key)  # a tracked key the child never answers
            host.drain()
            before = host_cpu_ms(host.pid)
            time.sleep(2.0)  # a benchmark of idleness: the wait is the measurement
            spent.append(host_cpu_ms(host.pid) - before)
        return spent
    finally:
        host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--megabytes", type=int, default=32)
    arguments = parser.parse_args()

    def line(name, values):
        median, worst = statistics.median(values), max(values)
        print(f"  {name:<44} median {median:7.2f} ms   worst {worst:7.2f} ms")
        return median

    with tempfile.TemporaryDirectory(prefix="parlotex-bench-") as folder:
        speech = Speech(folder)
        try:
            print(f"listening, {arguments.runs} runs each, speech to a FIFO:")
            medians = [line(f"child's last byte to speech, less {SETTLE_MS:.0f} ms", new_output(arguments.runs, folder, speech)),
                       line("key to its echo", typed_echo(arguments.runs, speech)),
                       line("Left to the character reached", tracking(arguments.runs, speech))]
            # Taken in turns, the best of each: the machine's other load falls on both alike.
            rounds = [(flood_cpu(arguments.megabytes, False, folder, speech),
                       flood_cpu(arguments.megabytes, True, folder, speech)) for _ in range(FLOOD_ROUNDS)]
            off, on = min(r[0] for r in rounds), min(r[1] for r in rounds)
            print(f"  host CPU for a {arguments.megabytes} MB flood: listening off {off:7.1f} ms, "
                  f"on {on:7.1f} ms ({on / off:.2f} times)")
            idle_after_speech, idle_key_pending = idle_cpu(folder, speech)
            print(f"  idle host CPU over 2 s: after speaking {idle_after_speech:.3f} ms, "
                  f"with a key unanswered {idle_key_pending:.3f} ms")
        finally:
            speech.close()

    over = []
    if any(median > MS_BUDGET for median in medians):
        over.append(f"a median latency over {MS_BUDGET} ms")
    if on > off * FLOOD_CPU_RATIO:
        over.append(f"the flood's CPU with listening on over {FLOOD_CPU_RATIO} times")
    if max(idle_after_speech, idle_key_pending) > IDLE_CPU_MS:
        over.append(f"an idle host over {IDLE_CPU_MS} ms of CPU")
    for reason in over:
        print(f"over the budget: {reason}")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
