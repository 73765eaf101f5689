"""A listening user's terminal: parlotex RUN over bash with PARLOTEX_READ_NEW and the other
listening settings, its speech going to a file, driven in tmux (send-keys) and over a
pseudo-terminal of the test's own. Every wait is for a state of the speech file or the
pane, never for a time; each scenario ends with a marker spoken after it, so that what
the file holds then is all that was said."""

import os
import pty
import select
import signal
import struct
import sys
import fcntl
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal"))
from test_terminal_host import PARLOTEX, WAIT_SECONDS, HostedShell, contents, wait_for_prompt  # noqa: E402

BASH = ["bash", "--norc", "--noprofile"]


class Listening(HostedShell):
    """bash in the pane, its screen cleared, the speech file read from that point on."""

    height = 24

    def start_bash(self, program=BASH, **settings):
        self.speech = os.path.join(self.folder, "spoken.txt")
        values = {"PARLOTEX_SPEECH": self.speech, "PARLOTEX_READ_NEW": "on", **settings}
        pane = self.start(*program, **values)
        wait_for_prompt(pane)
        self.mark = 0
        if values["PARLOTEX_READ_NEW"] == "on":
            pane.line("clear; echo listening")
            self.wait_heard_last(["listening", "$"])
        self.mark = len(contents(self.speech) or b"")
        return pane

    def heard(self):
        return (contents(self.speech) or b"")[self.mark:].decode().splitlines()

    def wait_heard(self, line, times=1):
        deadline = time.monotonic() + WAIT_SECONDS
        while self.heard().count(line) < times:
            if time.monotonic() > deadline:
                raise AssertionError(f"waited to hear {line!r}; heard {self.heard()}")
            time.sleep(0.02)  # a poll of the file, not a wait for a time
        return self.heard()

    def wait_heard_last(self, lines):
        deadline = time.monotonic() + WAIT_SECONDS
        while self.heard()[-len(lines):] != lines:
            if time.monotonic() > deadline:
                raise AssertionError(f"waited to hear {lines!r} last; heard {self.heard()}")
            time.sleep(0.02)  # a poll of the file, not a wait for a time

    def end(self, pane, marker="end of the scenario", prompt_heard=False):
        """All that the scenario said: what the file holds once a marker after it is heard.
        With prompt_heard, the marker is typed only once the prompt was spoken: typed any
        sooner, it joins the prompt's row before the child has paused."""
        if prompt_heard:
            self.wait_heard_last(["$"])
        pane.line(f"echo '{marker}'")
        heard = self.wait_heard(marker)
        return heard[:heard.index(marker)]

    def assertNothingTwice(self, heard, allowed=("$",)):
        twice = sorted({line for line in heard if heard.count(line) > 1 and line not in allowed})
        self.assertEqual(twice, [], heard)


class NewOutput(Listening):
    def test_the_output_of_ls_is_heard_once_and_the_typed_command_not_at_all(self):
        for name in ("alpha.txt", "beta.txt"):
            open(os.path.join(self.work, name), "w").close()
        pane = self.start_bash()
        pane.line("ls")
        self.wait_heard("alpha.txt beta.txt")
        heard = self.end(pane, prompt_heard=True)
        self.assertEqual(heard, ["alpha.txt beta.txt", "$"], pane.screen())

    def test_a_flood_is_heard_as_its_last_screenful(self):
        pane = self.start_bash()
        pane.line("seq 1 100000")
        self.wait_heard("100000")
        heard = self.end(pane, prompt_heard=True)
        self.assertLessEqual(len(heard), self.height, heard)
        self.assertEqual(heard[-2:], ["100000", "$"], heard)
        self.assertNothingTwice(heard)

    def test_a_prompt_rewritten_in_place_says_only_what_changed(self):
        pane = self.start_bash()
        pane.line("echo first command")
        self.wait_heard("first command")
        pane.keys("Up")  # readline brings the line back in place
        pane.wait_for(lambda s: s.rstrip("\n").split("\n")[-1] == "$ echo first command", "the line again")
        pane.keys("C-u")
        pane.text("echo other")
        pane.keys("Enter")
        self.wait_heard("other")
        heard = self.end(pane, prompt_heard=True)
        # Up says its row (the cursor's row changed); the output once; the typing never.
        self.assertEqual(heard, ["first command", "$", "$ echo first command", "other", "$"], heard)

    def test_what_the_child_writes_while_the_menu_is_open_is_heard_when_it_closes(self):
        fifo = os.path.join(self.work, "fifo")
        os.mkfifo(fifo)
        pane = self.start_bash()
        pane.line("cat fifo")
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        with open(fifo, "w") as child_input:
            child_input.write("written while the menu is open\n")
            child_input.flush()
            pane.keys("F9")
            pane.text("typed in the menu")
            pane.wait_for(lambda s: s.split("\n")[1].startswith("typed in the menu"), "the typed text")
            self.assertEqual(self.heard(), [], "the menu is open: the child's speech waits")
            pane.keys("Escape")
            self.wait_heard("written while the menu is open")
        heard = self.end(pane, prompt_heard=True)
        self.assertEqual(heard, ["written while the menu is open", "$"], heard)


class CursorAndEcho(Listening):
    def test_left_right_home_end_and_backspace_say_the_character(self):
        pane = self.start_bash()
        pane.text("echo abc")
        pane.wait_for(lambda s: "$ echo abc" in s, "the typed line")
        steps = [("Left", "c"), ("Left", "b"), ("Right", "c"), ("Home", "e"), ("End", "blank"),
                 ("BSpace", "c"), ("Left", "b")]
        said = []
        for key, character in steps:
            pane.keys(key)
            said.append(character)
            deadline = time.monotonic() + WAIT_SECONDS
            while self.heard() != said and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(self.heard(), said, pane.screen())
        pane.keys("End", "C-u")
        heard = self.end(pane)
        self.assertEqual(heard[:len(said)], said)
        self.assertEqual(heard[len(said):], [])  # the line cleared: nothing new on it

    def test_moving_down_in_vim_says_each_row_reached(self):
        with open(os.path.join(self.work, "lines.txt"), "w") as lines:
            lines.writelines(f"row number {n}\n" for n in range(1, 101))
        pane = self.start_bash()
        pane.line("vim -u NONE -N -i NONE lines.txt")
        self.wait_heard("row number 1")
        self.mark = len(contents(self.speech))
        expected = []
        for n, key in [(2, "Down"), (3, "Down"), (4, "Down"), (3, "Up")]:
            pane.keys(key)
            expected.append(f"row number {n}")
            self.wait_heard(expected[-1], times=expected.count(expected[-1]))
        self.assertEqual(self.heard(), expected)
        pane.text(":q")
        pane.keys("Enter")
        wait_for_prompt(pane)  # keys typed before vim has gone would be vim's
        heard = self.end(pane, prompt_heard=True)
        # Back on the main screen: only the new prompt is new there.
        self.assertEqual(heard, expected + ["$"])

    def test_typed_words_are_heard_as_words_and_a_password_not_at_all(self):
        pane = self.start_bash(PARLOTEX_ECHO="words")
        pane.line("echo one two")
        self.wait_heard("one two")
        pane.line("stty -echo; printf 'secret: '; read secret; stty echo; echo read it")
        pane.wait_for(lambda s: s.rstrip("\n").endswith("secret:"), "the password prompt")
        pane.line("hushhush")  # neither echoed nor spoken: the output goes on on the prompt's row
        self.wait_heard("secret: read it")
        heard = self.end(pane)
        self.assertEqual(heard[:4], ["echo", "one", "two", "one two"], heard)
        self.assertNotIn("hushhush", heard)

    def test_typed_characters_are_heard_once(self):
        pane = self.start_bash(PARLOTEX_ECHO="characters", PARLOTEX_READ_NEW="off")
        pane.text("ab c")
        self.wait_heard("c")
        pane.wait_for(lambda s: "$ ab c" in s, "the typed text")
        self.assertEqual(self.heard(), ["a", "b", "blank", "c"])


class ReviewCursor(Listening):
    def test_the_review_keys_walk_a_known_screen_in_talk_mode(self):
        pane = self.start_bash()
        pane.line("clear; printf 'first line\\nsecond line here\\n'")
        self.wait_heard("second line here")
        pane.keys("M-Up")  # outside TALK mode: the child's key, nothing said
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        pane.keys("F10")
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        self.mark = len(contents(self.speech))
        cursor = pane.cursor()
        walk = [("M-Up", "$"), ("M-Home", "second line here"), ("M-Right", "line"), ("M-Right", "here"),
                ("M-NPage", "e"), ("M-DC", "e"), ("M-End", "h"), ("M-Home", "first line"),
                ("M-Home", "top"), ("M-Left", "line"), ("M-PPage", "second line here"), ("M-IC", "$"),
                ("M-Down", "blank")]
        said = []
        for key, words in walk:
            pane.keys(key)
            said.append(words)
            deadline = time.monotonic() + WAIT_SECONDS
            while self.heard() != said and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(self.heard(), said, pane.screen())
        self.assertEqual(pane.cursor(), cursor)  # the child's cursor never moved
        self.assertEqual(pane.screen().rstrip("\n").split("\n")[-1], "$", "no key reached the child")


class OverAPseudoTerminal(unittest.TestCase):
    """parlotex in a pseudo-terminal of the test's own, its screen size set by the test."""

    def test_output_is_heard_once_with_the_settle_time_passed(self):
        folder = tempfile.mkdtemp(prefix="parlotex-listen-")
        speech = os.path.join(folder, "spoken.txt")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TERM": "xterm",
                       "PS1": "$ ", "XDG_RUNTIME_DIR": folder, "PARLOTEX_SPEECH": speech,
                       "PARLOTEX_READ_NEW": "on"}
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(folder)
            os.execve(PARLOTEX, ["parlotex", "RUN", *BASH], environment)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 12, 60, 0, 0))
        shown = b""

        def pump_until(test):
            nonlocal shown
            deadline = time.monotonic() + WAIT_SECONDS
            while not test():
                if time.monotonic() > deadline:
                    raise AssertionError(f"waited; the terminal got {shown[-400:]!r}, "
                                         f"the speech {contents(speech)!r}")
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    shown += os.read(fd, 65536)

        def heard():
            return (contents(speech) or b"").decode().splitlines()

        try:
            pump_until(lambda: heard()[-1:] == ["$"])
            start = len(heard())
            os.write(fd, b"printf 'one\\ntwo\\n'; sleep 0.5; echo three\r")
            pump_until(lambda: "three" in heard())
            os.write(fd, b"echo done\r")
            pump_until(lambda: heard()[-2:] == ["done", "$"])
            # The pause in the middle lets the first two lines be heard on their own.
            self.assertEqual(heard()[start:], ["one", "two", "three", "$", "done", "$"])
        finally:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
            os.close(fd)


if __name__ == "__main__":
    unittest.main()
