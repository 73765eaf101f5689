"""Pastes and signals as a user meets them in tmux: a paste never presses a menu key, every
signal that ends the host gives the terminal back, and the host stops and continues under a
job-control shell as a full-screen program does. Every wait is for a state, never a time."""

import os
import shlex
import signal
import subprocess
import time
import unittest

from test_terminal_host import (PARLOTEX, WAIT_SECONDS, HostedShell, InOwnTerminal, Pane, alive, contents,
                                wait_for_file, wait_for_file_holding)

# The pane's modes a full-screen program sets, and as a terminal starts (a 30-row pane).
FLAGS = ("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag} #{mouse_any_flag} #{cursor_flag} "
         "#{insert_flag} #{origin_flag} #{scroll_region_upper} #{scroll_region_lower}")
PLAIN_FLAGS = "0 0 0 0 1 0 0 0 29"
# vim's modes: the alternate screen, cursor and keypad keys, mouse, bracketed paste, no cursor.
VIM_MODES = r"\033[?1049h\033[?1h\033=\033[?1002h\033[?2004h\033[?25l"
VIM_FLAGS = "1 1 1 1 0 0 0 0 29"
# What the user pasted: a line break, and ESC m, the hot key, inside it.
PASTED = b"pasted\nline2\x1bmXYZ"


def flags(pane):
    return pane.tmux("display-message", "-p", "-t", "main", FLAGS).strip()


def wait_for_flags(pane, wanted):
    deadline = time.monotonic() + WAIT_SECONDS
    while flags(pane) != wanted:
        if time.monotonic() > deadline:
            raise AssertionError(f"waited for the flags {wanted}, the pane has {flags(pane)}:\n{pane.screen()}")
        time.sleep(0.01)  # a poll for the pane's state, not a wait for a time


def paste(pane, folder, data):
    """`data` pasted as tmux pastes: bracketed when the program in the pane asked for it."""
    path = os.path.join(folder, "paste")
    with open(path, "wb") as file:
        file.write(data)
    pane.tmux("load-buffer", path)
    pane.tmux("paste-buffer", "-p", "-r", "-t", "main")


def remove(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


class Pastes(HostedShell):
    def test_a_bracketed_paste_reaches_the_child_whole_and_never_the_menu(self):
        expected = b"\x1b[200~" + PASTED + b"\x1b[201~"
        pane = self.start("sh", "-c", "stty raw -echo; printf '\\033[?2004hready\\r\\n'; "
                          f"head -c {len(expected)} > received; stty sane")
        pane.wait_for_text("ready")
        paste(pane, self.folder, PASTED)
        screen = pane.wait_for_text("EXIT 0")  # the closing mark reached the child too
        self.assertEqual(contents(os.path.join(self.work, "received")), expected)
        self.assertNotIn("Read═", screen)

    def test_a_paste_into_the_open_menu_types_its_characters_and_presses_no_key(self):
        # The child that asked for marked pastes, and the child that did not (the host asks
        # for them while the menu is open, and for no longer).
        for asked in (True, False):
            with self.subTest("the child asked for marks" if asked else "the child did not"):
                received = os.path.join(self.work, "received")
                remove(received)
                request = "\\033[?2004h" if asked else ""
                after = (b"\x1b[200~" if asked else b"") + b"after!" + (b"\x1b[201~" if asked else b"")
                pane = self.start("sh", "-c", f"stty raw -echo; printf '{request}ready\\r\\n'; "
                                  f"head -c {len(after)} > received; stty sane")
                pane.wait_for_text("ready")
                pane.keys("M-m")
                pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                pane.keys("F9")  # the text rows, cleared
                paste(pane, self.folder, PASTED)
                screen = pane.wait_for(lambda s: s.split("\n")[1].startswith("pastedline2mXYZ"), "the pasted text")
                self.assertTrue(screen.startswith("Read═"), screen)  # no ESC in it closed the menu
                self.assertTrue(screen.split("\n")[0].startswith("Read═" + " " * 34), screen)  # nor moved
                pane.keys("Escape")
                pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
                paste(pane, self.folder, b"after!")  # the child's own marks, or none, again
                pane.wait_for_text("EXIT 0")
                self.assertEqual(contents(received), after)
                pane.close()


class PastesInOwnTerminal(InOwnTerminal):
    """The test plays the terminal: it sees what the host asks of it and sends a paste cut
    where it likes."""

    def test_the_menu_asks_for_marked_pastes_and_gives_the_mode_back(self):
        fd = self.start_in_pty("sh", "-c", "stty raw -echo; printf READY; head -c 4 > received; printf DONE")
        self.read_until(fd, b"READY")
        os.write(fd, b"\x1bm")
        opened = self.read_until(fd, b"Read")
        self.assertIn(b"\x1b[?2004h", opened)
        self.assertLess(opened.index(b"\x1b[?2004h"), opened.index(b"Read"))
        # A paste cut in its closing mark: its first piece typed (its ESC left out with the
        # bell) while the rest has not come.
        os.write(fd, b"\x1b[200~ab\x1b\x1b[2")
        self.read_until(fd, b"\a")
        os.write(fd, b"01~")
        os.write(fd, b"\x1b[27u")  # Esc, in the keyboard enhancement's form
        self.assertIn(b"\x1b[<u", self.read_until(fd, b"\x1b[?2004l"))
        os.write(fd, b"wxyz")
        self.read_until(fd, b"DONE")
        self.assertEqual(contents(os.path.join(self.work, "received")), b"wxyz")


class EndingSignals(HostedShell):
    def test_each_signal_that_ends_the_host_gives_the_terminal_back(self):
        # (signal, the menu open): as SIGTERM, each ends the host with 128 + its number.
        cases = [("USR1", False), ("USR2", False), ("ALRM", False), ("TERM", False), ("HUP", False),
                 ("INT", False), ("QUIT", False), ("PIPE", False), ("VTALRM", False), ("PROF", False),
                 ("XCPU", False), ("XFSZ", False), ("PWR", False), ("RTMIN", False), ("RTMAX", False),
                 ("USR1", True), ("ALRM", True)]
        before = os.path.join(self.work, "stty.before")
        after = os.path.join(self.work, "stty.after")
        pid_file = os.path.join(self.work, "host.pid")
        for name, menu in cases:
            with self.subTest(("with the menu open, " if menu else "") + name):
                remove(before, after, pid_file)
                pane = self.start("sh", "-c", f"printf '{VIM_MODES}'; echo $PPID > host.pid; exec sleep 60",
                                  before="stty -g > stty.before;")
                pid = int(wait_for_file_holding(pid_file, b"\n"))
                wait_for_flags(pane, VIM_FLAGS)
                if menu:
                    pane.keys("M-m")
                    pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                number = getattr(signal, "SIG" + name)
                os.kill(pid, number)
                screen = pane.wait_for_text(f"EXIT {128 + number}")
                self.assertNotIn("Read═", screen)
                self.assertEqual(flags(pane), PLAIN_FLAGS)
                self.assertEqual(wait_for_file(after, contents(before)), contents(before))
                pane.close()


class JobControl(HostedShell):
    """parlotex run as a job of an interactive bash, which stops it, continues it in the
    background and brings it back with fg."""

    def start_job_shell(self):
        bash = f"{self.environment(SHELL='/bin/bash')} bash --norc --noprofile -i"
        pane = Pane(bash, self.work, self.width, self.height)
        self.panes.append(pane)
        pane.wait_for(lambda s: s.rstrip("\n").endswith("$"), "bash's prompt")
        pane.line("set -b")  # a job's stop told at once, not at the next prompt
        return pane

    def run_job(self, pane, *program):
        """`program` under parlotex as bash's foreground job, the screen cleared of the banner."""
        pane.line(f"stty -g > stty.before; {PARLOTEX} RUN {' '.join(shlex.quote(word) for word in program)}")
        return int(wait_for_file_holding(os.path.join(self.work, "host.pid"), b"\n"))

    def stopped_as_at_the_end(self, pane, stops=1):
        """bash's report of the stop (the `stops`th) on the terminal as the host found it."""
        screen = pane.wait_for(lambda s: s.count("Stopped") == stops, f"bash's report of stop {stops}")
        self.assertEqual(flags(pane), PLAIN_FLAGS, screen)
        self.assertNotIn("Read═", screen)
        pane.line("stty -g > stty.now")
        now = wait_for_file_holding(os.path.join(self.work, "stty.now"), b"\n")
        self.assertEqual(now, contents(os.path.join(self.work, "stty.before")), screen)
        os.remove(os.path.join(self.work, "stty.now"))
        return screen

    def test_ctrl_z_stops_the_host_and_fg_gives_the_child_its_screen_and_keys_again(self):
        pane = self.start_job_shell()
        script = f"echo $PPID > host.pid; printf '{VIM_MODES}\\033[H\\033[2Jready\\r\\n'; exec cat"
        self.run_job(pane, "sh", "-c", script)
        pane.wait_for_text("ready")
        pane.line("one")
        shown = pane.wait_for_text("one\none\n")
        wait_for_flags(pane, VIM_FLAGS)

        pane.keys("C-z")  # cat's own terminal cannot stop it: the host stops for it
        self.stopped_as_at_the_end(pane)

        pane.line("fg")
        shown = shown.replace("one\none\n", "one\none\n^Z", 1)  # echoed by cat's terminal before the stop
        pane.wait_for(lambda s: s == shown, "the child's screen painted again")
        self.assertEqual(flags(pane), VIM_FLAGS)
        settings = subprocess.run(["stty", "-F", pane.tmux("display-message", "-p", "-t", "main", "#{pane_tty}").strip(),
                                   "-a"], capture_output=True, text=True, check=True).stdout.split()
        self.assertTrue({"-icanon", "-echo", "-isig"} <= set(settings), settings)  # raw again
        pane.line("two")
        pane.wait_for_text("one\none\n^Ztwo\ntwo\n")
        pane.keys("C-d")
        pane.wait_for(lambda s: s.rstrip("\n").endswith("$") and "two" not in s, "bash's prompt after the job")
        self.assertEqual(flags(pane), PLAIN_FLAGS)

    def test_stopped_by_a_signal_with_the_menu_open_it_comes_back_with_the_menu(self):
        for name in ("TSTP", "TTIN", "TTOU"):
            with self.subTest(name):
                remove(os.path.join(self.work, "host.pid"))
                pane = self.start_job_shell()
                self.run_job(pane, "sh", "-c", "echo $PPID > host.pid; printf '\\033[H\\033[2Jready\\r\\n'; exec sleep 60")
                pane.wait_for_text("ready")
                pane.keys("M-m")
                menu = pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                os.kill(int(contents(os.path.join(self.work, "host.pid"))), getattr(signal, "SIG" + name))
                self.stopped_as_at_the_end(pane)
                pane.line("fg")
                pane.wait_for(lambda s: s == menu, "the menu painted again")
                pane.keys("Escape")  # the menu's keys as before
                pane.wait_for(lambda s: s.startswith("ready\n"), "the child's screen")
                pane.close()

    def test_stopped_and_killed_it_ends_and_leaves_the_shells_terminal_alone(self):
        pane = self.start_job_shell()
        pid = self.run_job(pane, "sh", "-c", f"echo $PPID > host.pid; printf '{VIM_MODES}'; exec cat")
        wait_for_flags(pane, VIM_FLAGS)
        pane.keys("C-z")
        self.stopped_as_at_the_end(pane)
        pane.line("kill %1")  # TERM, then CONT: continued in the background, to end at once
        screen = pane.wait_for(lambda s: "Exit 143" in s, "the job's end")
        deadline = time.monotonic() + WAIT_SECONDS
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.01)  # a poll for the host's end, not a wait for a time
        self.assertFalse(alive(pid), screen)
        self.assertEqual(flags(pane), PLAIN_FLAGS, screen)

    def test_continued_in_the_background_it_stops_again_and_fg_brings_the_new_size(self):
        pane = self.start_job_shell()
        script = ("import os, signal, sys\nopen('host.pid', 'w').write('%d\\n' % os.getppid())\n"
                  "report = lambda *_: print('size', *os.get_terminal_size(), flush=True)\n"
                  "signal.signal(signal.SIGWINCH, report)\nprint('\\033[H\\033[2Jready', flush=True)\n"
                  "while True: signal.pause()\n")
        self.run_job(pane, "python3", "-c", script)
        pane.wait_for_text("ready")
        pane.keys("C-z")
        self.stopped_as_at_the_end(pane)
        pane.line("bg")  # continued where it may not have the terminal: it stops again untouched
        self.stopped_as_at_the_end(pane, stops=2)
        pane.resize(90, 25)
        pane.line("fg")
        pane.wait_for_text("size 90 25")


if __name__ == "__main__":
    unittest.main()
