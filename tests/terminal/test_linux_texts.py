"""The terminal host as a Linux user meets it: narrow terminals, names typed as a shell
user types them, Linux text read and written back, and what the child leaves set put
back. Each runs the built parlotex in tmux or in a pseudo-terminal of the test's own."""

import os
import select
import shlex
import time
import unittest

from test_terminal_host import (PARLOTEX, WAIT_SECONDS, HostedShell, InOwnTerminal, Pane, wait_for_file,
                                wait_for_file_holding)


def read_to_end(fd):
    """What the host writes to its terminal until it ends and the terminal closes."""
    data = b""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], deadline - time.monotonic())
        if not ready:
            continue
        try:
            piece = os.read(fd, 65536)
        except OSError:  # EIO: every process of the terminal has closed it
            return data
        if not piece:
            return data
        data += piece
    raise AssertionError(f"the host did not end; it wrote {data[-400:]!r}")


def menu_open(screen):
    return screen.startswith("Read═")


class NarrowTerminals(HostedShell):
    def test_the_hot_key_rings_the_bell_and_the_menu_says_why(self):
        cases = [("narrow", 60, 30, "menu needs 80 columns, the terminal has 60"),
                 ("short", 100, 4, "menu needs 5 rows, the terminal has 4")]
        for name, width, height, said in cases:
            with self.subTest(name):
                speech = os.path.join(self.folder, f"spoken-{name}.txt")
                output = os.path.join(self.folder, f"output-{name}")
                pane = self.start_shell(width=width, height=height, PARLOTEX_SPEECH=speech,
                                        PARLOTEX_MENU_SPEECH="on")
                pane.tmux("pipe-pane", "-o", "-t", "main", f"cat >> {shlex.quote(output)}")
                pane.keys("M-m")
                self.assertEqual(wait_for_file(speech, f"{said}\n".encode()), f"{said}\n".encode())
                self.assertIn(b"\a", wait_for_file_holding(output, b"\a"))
                pane.line("echo after")
                screen = pane.wait_for_text("after\n$")
                self.assertFalse(menu_open(screen), screen)
                pane.close()

    def test_a_window_made_narrower_under_the_menu_leaves_nothing_garbled(self):
        # The same steps with and without the menu open while the window narrows: the
        # screen must end the same. In between, the menu is clipped, and whole again
        # once the window is wide again.
        rows = "; ".join(["echo " + "0123456789" * 7] * 8)
        screens = []
        for with_menu in (False, True):
            pane = self.start_shell()
            pane.line(f"clear; {rows}")
            pane.wait_for(lambda s: s.count("0123456789" * 7) == 8, "the child's rows")
            if with_menu:
                pane.keys("M-m")
                whole = pane.wait_for(menu_open, "the menu").split("\n")[:5]
                pane.resize(60, self.height)
                clipped = pane.wait_for(lambda s: menu_open(s) and len(s.split("\n")[0]) <= 60, "the clipped menu")
                self.assertEqual(clipped.split("\n")[:5], [row[:60].rstrip() for row in whole], clipped)
                pane.resize(self.width, self.height)
                pane.wait_for(lambda s: s.split("\n")[:5] == whole, "the whole menu again")
                pane.resize(60, self.height)
                pane.wait_for(lambda s: menu_open(s) and len(s.split("\n")[0]) <= 60, "the clipped menu")
                pane.keys("Escape")
                pane.wait_for(lambda s: not menu_open(s), "the menu to close")
            else:
                pane.resize(60, self.height)
            pane.text("abc")
            screens.append(pane.wait_for_text("$ abc"))
            pane.close()
        self.assertEqual(screens[1], screens[0])


class NamesTypedAsOnLinux(HostedShell):
    """Names typed in the menu's fields as a Linux user types them in a shell."""

    def open_menu(self, pane):
        pane.keys("M-m")
        pane.wait_for(menu_open, "the menu")

    def name_in_write_field(self, pane, name, text="written"):
        pane.keys("F9")
        pane.text(text)
        pane.keys("Up", "Home", "Home")
        pane.text(name)
        shown = name.replace("/", "\\")[:34]
        pane.wait_for(lambda s: s.split("\n")[0][46:80].rstrip() == shown, "the name in the WRITE field")

    def test_home_blanks_and_nothing_else_of_a_shell(self):
        os.makedirs(os.path.join(self.folder, "notes"))
        # (typed in the WRITE field, where the line lands)
        cases = [("~/notes/h.txt", os.path.join(self.folder, "notes", "h.txt")),
                 ("$HOME/notes/h2.txt", os.path.join(self.folder, "notes", "h2.txt")),
                 ("${HOME}/notes/h3.txt", os.path.join(self.folder, "notes", "h3.txt")),
                 ("my notes.txt", os.path.join(self.work, "my notes.txt")),
                 ("$USER.txt", os.path.join(self.work, "$USER.txt")),
                 ("~nobody.txt", os.path.join(self.work, "~nobody.txt")),
                 ("$(touch ran).txt", os.path.join(self.work, "$(touch ran).txt"))]
        for typed, path in cases:
            with self.subTest(typed):
                pane = self.start_shell()
                self.open_menu(pane)
                self.name_in_write_field(pane, typed)
                pane.keys("M-w")
                self.assertEqual(wait_for_file(path, b"written\n"), b"written\n", pane.screen())
                pane.close()
        self.assertFalse(os.path.exists(os.path.join(self.work, "ran")))

    def test_a_name_with_blanks_in_the_home_is_read(self):
        with open(os.path.join(self.folder, "my notes.txt"), "w") as file:
            file.write("first of my notes\n")
        pane = self.start_shell()
        self.open_menu(pane)
        pane.keys("Up", "Home")
        pane.text("~/my notes.txt")
        pane.wait_for(lambda s: s.startswith("Read═~\\my notes.txt"), "the READ field")
        pane.keys("M-r")
        screen = pane.wait_for(lambda s: s.split("\n")[4].startswith("End of file."), "the file read")
        self.assertEqual(screen.split("\n")[1], "first of my notes", screen)

    def test_a_name_longer_than_its_field_stops_at_the_fields_end_with_the_bell(self):
        long_name = "abcdefghij" * 4
        output = os.path.join(self.folder, "output")
        pane = self.start_shell()
        pane.tmux("pipe-pane", "-o", "-t", "main", f"cat >> {shlex.quote(output)}")
        self.open_menu(pane)
        # (the field, the keys that go to it from the first text row)
        for field, keys, columns in [("READ", ["Up", "Home"], (5, 39)), ("WRITE", ["Up", "Home", "Home"], (46, 80))]:
            with self.subTest(field):
                pane.keys(*keys)
                pane.text(long_name)
                first, end = columns
                pane.wait_for(lambda s: s.split("\n")[0][first:end] == long_name[:34], "the field full")
                self.assertIn(b"\a", wait_for_file_holding(output, b"\a"))
                # Typing into the full field would push its last character out: refused.
                pane.keys("Home") if field == "READ" else pane.keys("Home", "Home")
                pane.text("X")
                pane.keys("Down", "Home")
                screen = pane.wait_for(lambda s: s.split("\n")[0][first:end] == long_name[:34], "the field as it was")
                self.assertNotIn("X", screen.split("\n")[0], screen)
        pane.keys("F9")
        pane.text("long")
        pane.keys("M-w")
        path = os.path.join(self.work, long_name[:34])
        self.assertEqual(wait_for_file(path, b"long\n"), b"long\n", pane.screen())


class LinuxTextInTheMenu(HostedShell):
    """Linux text read into the menu and written back from it."""

    def read_then_write(self, pane, keys_between, write=True, target="out.txt"):
        pane.keys("M-m")
        pane.wait_for(menu_open, "the menu")
        pane.keys("Up", "Home")
        pane.text("in.txt")
        pane.keys("Home", "Home")  # the WRITE field
        pane.text(target)
        pane.wait_for(lambda s: s.startswith("Read═in.txt") and f"═Write═{target}" in s, "the names")
        pane.keys("M-r")
        pane.wait_for(lambda s: s.split("\n")[4].startswith("End of file."), "the file read")
        for keys in keys_between:
            pane.keys(*keys)
        if write:
            pane.keys("M-w")

    def test_tabs_and_characters_without_a_glyph_come_back_as_they_were(self):
        # (the file read, the keys between reading and writing, what the written rows hold)
        cases = [("unedited", "中文 ═\nGrüße 日本\n\tindented 😀\n", [],
                  "中文 ═\nGrüße 日本\n        indented 😀\n"),
                 ("a character deleted before them", "x中文y\n", [["Home", "Delete"]], "中文y\n"),
                 ("a character inserted before them", "中文\n", [["Home"], ["-l", "a"]], "a中文\n"),
                 ("one typed over", "中文\n", [["Home", "Insert"], ["-l", "?"]], "?文\n"),
                 ("a real question mark", "why?\n", [], "why?\n")]
        for name, text, keys, written in cases:
            with self.subTest(name):
                with open(os.path.join(self.work, "in.txt"), "w") as file:
                    file.write(text)
                out = os.path.join(self.work, "out.txt")
                if os.path.exists(out):
                    os.remove(out)
                pane = self.start_shell()
                self.read_then_write(pane, keys)
                self.assertEqual(wait_for_file(out, written.encode()).decode(), written, pane.screen())
                pane.close()

    def test_a_row_read_from_a_file_is_spoken_with_its_own_characters(self):
        speech = os.path.join(self.folder, "spoken.txt")
        with open(os.path.join(self.work, "in.txt"), "w") as file:
            file.write("中文 ok\n")
        pane = self.start_shell(PARLOTEX_SPEECH=speech)
        self.read_then_write(pane, [["M-l"]], write=False, target="st")
        self.assertIn("中文 ok\n".encode(), wait_for_file_holding(speech, "中文 ok\n".encode()))

    def test_a_tab_shows_as_blanks_to_the_next_multiple_of_8(self):
        with open(os.path.join(self.work, "in.txt"), "w") as file:
            file.write("a\tb\n\tc\n1234567\t8\n")
        pane = self.start_shell()
        self.read_then_write(pane, [], write=False)
        rows = pane.wait_for(lambda s: s.split("\n")[4].startswith("End of file."), "the file").split("\n")
        self.assertEqual(rows[1:4], ["a       b", "        c", "1234567 8"])


class WhatTheChildLeavesSet(InOwnTerminal):
    def test_the_cursor_shape_and_the_window_title_come_back(self):
        # (what the child writes, whether the shape is put back)
        cases = [("a blinking bar", r"printf '\033[5 q'", True),
                 ("a shape set and put back by the child", r"printf '\033[2 q\033[0 q'", False),
                 ("no shape", "true", False)]
        for name, child, shape_back in cases:
            with self.subTest(name):
                fd = self.start_in_pty("sh", "-c", f"{child}; printf '\\033]2;child title\\007DONE'")
                written = read_to_end(fd)
                done = written.index(b"DONE")
                self.assertLess(written.index(b"\x1b[22;0t"), written.index(b"child title"), written)
                self.assertNotIn(b"\x1b[22;0t", written[done:])
                self.assertIn(b"\x1b[23;0t", written[done:])
                self.assertEqual(b"\x1b[0 q" in written[done:], shape_back, written[done:])


class TitleInTmux(HostedShell):
    def title_becomes(self, pane, title):
        shown = lambda: pane.tmux("display-message", "-p", "-t", "main", "#{pane_title}").strip()
        deadline = time.monotonic() + WAIT_SECONDS
        while shown() != title and time.monotonic() < deadline:
            time.sleep(0.01)  # a poll for tmux's state, not a wait for a time
        self.assertEqual(shown(), title)

    def test_a_stopped_host_gives_the_shell_its_title_while_it_waits(self):
        bash = f"{self.environment(SHELL='/bin/bash')} bash --norc --noprofile -i"
        pane = Pane(bash, self.work, self.width, self.height)
        self.panes.append(pane)
        pane.wait_for(lambda s: s.rstrip("\n").endswith("$"), "bash's prompt")
        pane.line("set -b")
        pane.line(r"printf '\033]2;the user title\007'")
        self.title_becomes(pane, "the user title")
        pane.line(f"{PARLOTEX} RUN sh -c \"printf '\\033]2;set by the child\\007'; exec cat\"")
        self.title_becomes(pane, "set by the child")
        pane.keys("C-z")
        pane.wait_for(lambda s: "Stopped" in s, "bash's report of the stop")
        self.title_becomes(pane, "the user title")
        pane.line("fg")
        pane.wait_for(lambda s: "Stopped" not in s, "the child's screen painted again")
        pane.keys("Enter", "C-d")
        pane.wait_for(lambda s: s.rstrip("\n").endswith("\n$"), "bash's prompt after the job")
        self.title_becomes(pane, "the user title")

    def test_tmux_shows_the_users_title_again_after_the_run(self):
        pane = self.start("sh", "-c", r"printf '\033]2;set by the child\007'; read line",
                          before=r"printf '\033]2;the user title\007';")
        title = lambda: pane.tmux("display-message", "-p", "-t", "main", "#{pane_title}").strip()
        deadline = time.monotonic() + WAIT_SECONDS
        while title() != "set by the child" and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(title(), "set by the child")
        pane.keys("Enter")
        pane.wait_for_text("EXIT 0")
        self.assertEqual(title(), "the user title")


if __name__ == "__main__":
    unittest.main()
