"""Speech that stops, over a real pseudo-terminal: parlotex RUN under this script, which
plays the terminal, with a speech-dispatcher of the test's own as the speech engine. Its
output module is speech-dispatcher's generic one, running a synthesizer script that writes
down each utterance it starts ("begin ...") and ends ("end ..."); an utterance with "long"
in it takes seconds to speak, so a cut-off shows as a begin with no end.

TALK mode's Alt-S speaks the screen a row at a time, each row once the one before has been
spoken. A key typed meanwhile cuts the row off and the rest go unsaid; on a terminal that
answers the keyboard enhancement's query, both Shift keys held (the kitty protocol's
events) stop the speech and end TALK mode with a beep. Every wait is for a state."""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from speech_server import SpeechServer  # noqa: E402

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PARLOTEX = os.path.abspath(os.path.join(BUILD, "parlotex"))
WAIT_SECONDS = 20
ROWS = ["long row one", "row two", "row three"]

SYNTHESIZER = """#!/bin/sh
text=$(cat)
printf 'begin %s\\n' "$text" >> "$(dirname "$0")/said.txt"
case "$text" in *long*) sleep 8;; esac
printf 'end %s\\n' "$text" >> "$(dirname "$0")/said.txt"
"""


def wait_for(what, test, deadline_seconds=WAIT_SECONDS):
    deadline = time.monotonic() + deadline_seconds
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"waited for {what}")
        time.sleep(0.01)


class TestSpeechServer(SpeechServer):
    """The test's speech-dispatcher, speaking through the synthesizer script."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder)
        synth = os.path.join(folder, "synth.sh")
        with open(synth, "w") as out:
            out.write(SYNTHESIZER)
        os.chmod(synth, 0o755)
        super().__init__(os.path.join(folder, "server"), synth)

    def said(self):
        try:
            with open(os.path.join(self.folder, "said.txt")) as said:
                return said.read().splitlines()
        except FileNotFoundError:
            return []


class Terminal:
    """parlotex in a pseudo-terminal of 24 rows and 80 columns, its child printing the rows
    and then keeping `count` bytes of what it is given, each as it comes, in input.bin."""

    def __init__(self, folder, socket, count, answers_keyboard_query):
        self.folder = folder
        self.output = b""
        self.answers = answers_keyboard_query
        rows = "".join("%s\\r\\n" for _ in ROWS)
        child = (f"printf '\\033[H\\033[2J{rows}' " + " ".join(f"'{row}'" for row in ROWS) +
                 f"; stty raw -echo; dd bs=1 count={count} of=input.bin 2>/dev/null")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TERM": "xterm-kitty",
                       "XDG_RUNTIME_DIR": folder, "XDG_CONFIG_HOME": folder,
                       "PARLOTEX_SPEECH": "speech-dispatcher", "SPEECHD_ADDRESS": "unix_socket:" + socket}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.execve(PARLOTEX, ["parlotex", "RUN", "sh", "-c", child], environment)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            raise EOFError
        if self.answers and b"\x1b[?u" in data and b"\x1b[?u" not in self.output:
            os.write(self.fd, b"\x1b[?0u")  # the keyboard enhancement's flags now: none
        self.output += data

    def expect(self, what, test):
        deadline = time.monotonic() + WAIT_SECONDS
        while not test(self.output):
            if time.monotonic() > deadline:
                raise AssertionError(f"waited for {what}: {self.output[-600:]!r}")
            self.read(deadline - time.monotonic())

    def keys(self, data):
        os.write(self.fd, data)

    def input(self):
        try:
            with open(os.path.join(self.folder, "input.bin"), "rb") as given:
                return given.read()
        except FileNotFoundError:
            return b""

    def wait_for_end(self):
        """Reads on until the host has gone; its exit status."""
        try:
            while True:
                self.read(WAIT_SECONDS)
        except EOFError:
            pass
        _, status = os.waitpid(self.pid, 0)
        self.pid = None
        return status

    def close(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


@unittest.skipUnless(shutil.which("speech-dispatcher"), "speech-dispatcher is not installed")
class SpeechStops(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="parlotex-stops-")
        self.server = TestSpeechServer(os.path.join(self.folder, "speechd"))

    def tearDown(self):
        if hasattr(self, "terminal"):
            self.terminal.close()
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, count, kitty, alt_m, f10, alt_s):
        self.terminal = Terminal(self.folder, self.server.socket, count, kitty)
        terminal = self.terminal
        terminal.expect("the child's rows", lambda out: out.count(b"row three") >= 1)
        terminal.keys(alt_m)
        terminal.expect("the menu", lambda out: b"Read" in out)
        terminal.keys(f10)  # TALK mode
        terminal.expect("the rows given back", lambda out: out.count(b"long row one") >= 2)
        terminal.keys(alt_s)  # the whole screen
        wait_for("the first row spoken", lambda: self.server.said() == ["begin long row one"])
        return terminal

    def test_a_key_typed_during_a_long_utterance_cuts_it_off_and_the_rest_goes_unsaid(self):
        terminal = self.start(2, False, b"\x1bm", b"\x1b[21~", b"\x1bs")
        terminal.keys(b"x")  # while row one speaks and row two waits for it
        wait_for("the key, for the child", lambda: terminal.input() == b"x")
        terminal.keys(b"\x1bs")  # TALK mode stays: the screen again, from its first row
        wait_for("the first row again", lambda: len(self.server.said()) == 2)
        self.assertEqual(self.server.said(), ["begin long row one", "begin long row one"])
        terminal.keys(b"y")
        self.assertEqual(terminal.wait_for_end(), 0)
        self.assertEqual(terminal.input(), b"xy")
        self.assertEqual(self.server.said(), ["begin long row one", "begin long row one"])
        self.assertNotIn(b"\x1b[>31u", terminal.output)  # a terminal that never answered

    def test_both_shift_keys_held_stop_talk_mode_on_a_terminal_that_reports_them(self):
        terminal = self.start(3, True, b"\x1b[109;3u", b"\x1b[21~", b"\x1b[115;3u")
        self.assertIn(b"\x1b[>31u", terminal.output)  # every key, its events and its text
        bells = terminal.output.count(b"\x07")
        terminal.keys(b"\x1b[57441;2u")  # left Shift pressed
        terminal.keys(b"\x1b[57447;2u")  # right Shift pressed too
        terminal.expect("TALK mode's end, with its beep", lambda out: out.count(b"\x07") > bells)
        terminal.keys(b"\x1b[57447;2:3u\x1b[57441;1:3u")  # both let go: no keys
        # TALK mode is off: Alt-S reaches the child as a terminal without the events sends it,
        # and so does a letter; their releases reach nobody.
        terminal.keys(b"\x1b[115;3u\x1b[115;3:3u" b"\x1b[97;1;97u\x1b[97;1:3u")
        self.assertEqual(terminal.wait_for_end(), 0)
        self.assertEqual(terminal.input(), b"\x1bsa")
        self.assertEqual(self.server.said(), ["begin long row one"])
        # Popped at the end, after each of the menu's own pushes was popped.
        after = terminal.output[terminal.output.rindex(b"\x1b[>31u"):]
        self.assertEqual(after.count(b"\x1b[<u"), after.count(b"\x1b[>1u") + 1)


if __name__ == "__main__":
    unittest.main()
