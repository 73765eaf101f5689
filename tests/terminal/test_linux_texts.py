"""The terminal host as a Linux user meets it: narrow terminals, names typed as a shell
user types them, Linux text read and written back, and what the child leaves set put
back. Each runs the built parlotex in tmux or in a pseudo-terminal of the test's own."""

import os
import select
import time
import unittest

from test_terminal_host import WAIT_SECONDS, HostedShell, InOwnTerminal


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
