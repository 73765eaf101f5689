"""How long the terminal host takes from a key in the menu to that key's utterance
reaching the speech backend, against the key's own handling.

parlotex RUN runs `cat` (raw, no echo) in a pseudo-terminal of this script's own, its speech device a
FIFO this script reads (PARLOTEX_SPEECH). The menu is opened once; then each run sends
four keys in turn: Down and Up (the new row is spoken), "x" and Backspace (the character
typed, the character deleted). Two hosts are measured, from the write of a key:

  key handled   with the menu's speech off: until the host's answer to the terminal ends
                with the cursor where the key put it
                (and the child's pen)
  with speech   with PARLOTEX_MENU_SPEECH=on: the same answer, and until the utterance's
                last line is read from the FIFO

    python3 bench/menu_speech.py [--runs N]

Where speech-dispatcher is installed, a third host speaks through it (libspeechd, a
server of the bench's own whose generic output module writes each utterance into the
FIFO): its figure is the time to the synthesizer's start, the server's own work included.

Exits 1 when the median time to the utterance is over 2 ms above the median time of the
key's own handling (the speech-dispatcher figure is told, not held to it: most of it is the
server's and its module's).
"""
import argparse
import fcntl
import os
import re
import pty
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from speech_server import SpeechServer  # noqa: E402

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "build"))
MS_BUDGET = 2.0
CHILD = "stty raw -echo; printf READY; exec cat"
MENU_DRAWN = b"\x1b[2;1H"  # the cursor on menu row 1, column 0 (the menu at the top)
# A key, the end of the host's answer to it, and the lines spoken for it.
KEYS = [(b"\x1b[B", b"\x1b[3;1H", 1),
        (b"\x1b[A", b"\x1b[2;1H", 1),
        (b"x", b"\x1b[2;2H", 1),
        (b"\x7f", b"\x1b[2;1H", 1)]


class Host:
    def __init__(self, speech, menu_speech, settings=None):
        environment = dict(os.environ, PARLOTEX_SPEECH=speech,
                           PARLOTEX_MENU_SPEECH="on" if menu_speech else "off", **(settings or {}))
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(os.path.join(BUILD, "parlotex"), ["parlotex", "RUN", "sh", "-c", CHILD], environment)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))

    def close(self):
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)


def ends_with_cursor(data, cursor):
    """The host's answer ends with `cursor`, perhaps followed by the child's pen."""
    return re.search(re.escape(cursor) + rb"(\x1b\[[0-9;]*m)*$", data) is not None


def wait(sources, deadline_seconds=5.0):
    """sources: {fd: test(bytes so far)}; the time each one's test first held."""
    data = {fd: b"" for fd in sources}
    done = {}
    deadline = time.monotonic() + deadline_seconds
    while len(done) < len(sources):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"waited for {[fd for fd in sources if fd not in done]}: {data}")
        ready, _, _ = select.select([fd for fd in sources if fd not in done], [], [], left)
        for fd in ready:
            try:
                data[fd] += os.read(fd, 65536)
            except BlockingIOError:
                continue
            if sources[fd](data[fd]):
                done[fd] = time.perf_counter()
    return done


def measure(runs, menu_speech, fifo, reader, speech=None, settings=None):
    host = Host(speech or fifo, menu_speech, settings)
    try:
        wait({host.fd: lambda data: b"READY" in data})  # the child runs
        os.write(host.fd, b"\x1bm")
        wait({host.fd: lambda data: ends_with_cursor(data, MENU_DRAWN)})
        if menu_speech:
            wait({reader: lambda data: data.count(b"\n") >= 2})  # "menu" and its row
        screen, speech = [], []
        for _ in range(runs):
            for key, ending, spoken_lines in KEYS:
                sources = {host.fd: lambda data, ending=ending: ends_with_cursor(data, ending)}
                if menu_speech:
                    sources[reader] = lambda data, n=spoken_lines: data.count(b"\n") >= n
                start = time.perf_counter()
                os.write(host.fd, key)
                done = wait(sources)
                screen.append((done[host.fd] - start) * 1000.0)
                if menu_speech:
                    speech.append((done[reader] - start) * 1000.0)
        return screen, speech
    finally:
        host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=50)
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="parlotex-bench-") as folder:
        fifo = os.path.join(folder, "speech")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        keeper = os.open(fifo, os.O_WRONLY)  # the reader never sees an end between lines
        try:
            handled, _ = measure(arguments.runs, False, fifo, reader)
            answered, spoken = measure(arguments.runs, True, fifo, reader)
            dispatched = None
            if shutil.which("speech-dispatcher"):
                while select.select([reader], [], [], 0)[0]:  # what the last host said
                    os.read(reader, 65536)
                server = SpeechServer(os.path.join(folder, "speechd"), f"(cat; echo) >> {fifo}")
                try:
                    _, dispatched = measure(arguments.runs, True, fifo, reader, "speech-dispatcher",
                                            {"SPEECHD_ADDRESS": "unix_socket:" + server.socket})
                finally:
                    server.close()
        finally:
            os.close(keeper)
            os.close(reader)

    def line(name, values, base=None):
        median, worst = statistics.median(values), max(values)
        above = f"   {median - base:6.2f} ms above the key handled" if base is not None else ""
        print(f"  {name:<30} median {median:6.2f} ms   worst {worst:6.2f} ms{above}")
        return median

    print(f"menu speech, {len(handled)} keys (Down, Up, a typed character, Backspace), speech to a FIFO:")
    base = line("key handled (speech off)", handled)
    line("key handled (speech on)", answered, base)
    spoken_median = line("key to its utterance", spoken, base)
    if dispatched:
        line("key to speech-dispatcher synth", dispatched, base)
    over = spoken_median - base > MS_BUDGET
    if over:
        print(f"over the budget: {MS_BUDGET} ms above the key's own handling")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
