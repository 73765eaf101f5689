"""The manual's Linux examples, read from docs/manual.md and run with the real
build/parlotex as a reader would type them.

A block marked linux-example holds "$ command" lines, each followed by what it prints
("..." stands for the rest); exit=N is the exit status of every command. The commands run
through sh with `parlotex` on the PATH and no terminal, or, with the word terminal, in a
tmux pane, where the lines shown must appear on the screen.

A block marked terminal-example holds "$ command" lines typed into a shell in a tmux pane
(the last one starts parlotex RUN), optional files of the home folder made first ("~/a/memo.txt
holds: Dear Ann,"), then what is done in the menu as in the menu examples ("WRITE field:",
"text row:", optional "cursor: column N", "key:") and what a file in the home folder receives
("~/printer.txt receives: Hello<CR><LF>"), or a file read ("READ field:", "key:") and what the
first text row then shows ("text row 1 shows: Dear Ann,")."""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "terminal"))
from test_terminal_host import Pane, own_folders, wait_for_file, wait_for_prompt  # noqa: E402

SOURCE = os.path.join(HERE, "..", "..")
BUILD = os.path.abspath(os.environ.get("PARLOTEX_BUILD", os.path.join(SOURCE, "build")))
CONTROLS = ["NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF",
            "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",
            "SUB", "ESC", "FS", "GS", "RS", "US"]
TMUX_KEYS = {"Alt-L": "M-l", "Alt-P": "M-p", "Alt-R": "M-r"}
WAIT_SECONDS = 15


def blocks(marker):
    """(line of the fence, words after the marker, lines) of each block marked `marker`."""
    with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
        text = f.read()
    found = []
    for match in re.finditer(r"^```" + marker + r"([^\n]*)\n(.*?)^```", text, re.MULTILINE | re.DOTALL):
        found.append((text.count("\n", 0, match.start()) + 1, match.group(1).split(),
                      match.group(2).split("\n")[:-1]))
    return found


def commands_of(lines):
    """[command, expected lines, rest unchecked] of a linux-example."""
    commands = []
    for line in lines:
        if line.startswith("$ "):
            commands.append([line[2:], [], False])
        elif line == "...":
            commands[-1][2] = True
        else:
            commands[-1][1].append(line)
    return commands


def control_bytes(shown):
    """"ATZ<CR><LF>" as bytes."""
    return re.sub(r"<([A-Z]+)>", lambda m: chr(CONTROLS.index(m.group(1))) if m.group(1) in CONTROLS
                  else m.group(0), shown).encode("utf-8")


def exit_code_of(words):
    return next(int(word[5:]) for word in words if word.startswith("exit="))


class Home:
    """A scratch home folder with a private runtime folder, and the environment that puts
    the built parlotex first on the PATH."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="parlotex-manual-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)

    def environment(self):
        return {"PATH": BUILD + ":" + os.environ.get("PATH", "/usr/bin:/bin"), **own_folders(self.folder),
                "TERM": "screen", "SHELL": "/bin/sh", "PS1": "$ ", "XDG_RUNTIME_DIR": self.runtime}

    def env_command(self):
        return "env -i " + " ".join(f"{k}={shlex.quote(v)}" for k, v in self.environment().items())

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class ManualExamplesOnLinux(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.panes = []
        self.addCleanup(lambda: self.home.remove())
        self.addCleanup(self.closeAll)  # before the folder that holds their sockets goes

    def pane(self, command):
        pane = Pane(command, self.home.folder)
        self.panes.append(pane)
        return pane

    def closeAll(self):
        for pane in self.panes:
            pane.close()
        self.panes = []

    def test_the_manual_has_linux_examples_with_and_without_a_terminal(self):
        examples = blocks("linux-example")
        commands = [command for _, _, lines in examples for command, _, _ in commands_of(lines)]
        self.assertIn("parlotex --version", commands)
        self.assertIn("parlotex", commands)
        self.assertTrue(any("terminal" in words for _, words, _ in examples))
        for line, words, lines in examples:
            self.assertTrue(commands_of(lines) and any(w.startswith("exit=") for w in words), f"line {line}")
        self.assertGreaterEqual(len(blocks("terminal-example")), 1)

    def test_each_command_without_a_terminal_prints_what_the_manual_shows(self):
        for line, words, lines in blocks("linux-example"):
            if "terminal" in words:
                continue
            for command, expected, rest_unchecked in commands_of(lines):
                with self.subTest(line=line, command=command):
                    result = subprocess.run(["sh", "-c", command], cwd=self.home.folder,
                                            env=self.home.environment(), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
                    printed = [row.rstrip("\r") for row in result.stdout.decode("utf-8").split("\n")]
                    if printed and printed[-1] == "":
                        printed.pop()
                    shown = printed[:len(expected)] if rest_unchecked else printed
                    self.assertEqual(shown, expected, f"manual.md line {line}: {command} printed:\n" +
                                     "\n".join(printed))
                    self.assertEqual(result.returncode, exit_code_of(words), f"manual.md line {line}")

    def test_each_command_in_a_terminal_prints_what_the_manual_shows_and_ends_so(self):
        for line, words, lines in blocks("linux-example"):
            if "terminal" not in words:
                continue
            for command, expected, _ in commands_of(lines):
                with self.subTest(line=line, command=command):
                    script = f"{self.home.env_command()} sh -c {shlex.quote(command)}; echo \"EXIT $?\"; exec cat"
                    pane = self.pane(f"sh -c {shlex.quote(script)}")
                    screen = pane.wait_for(lambda s: re.search(r"^EXIT \d+$", s, re.MULTILINE),
                                           "the exit status")
                    self.assertIn(f"EXIT {exit_code_of(words)}\n", screen, f"manual.md line {line}")
                    for row in expected:
                        self.assertIn(row, screen, f"manual.md line {line}")

    def test_each_menu_session_sends_what_the_manual_shows(self):
        for line, _, lines in blocks("terminal-example"):
            with self.subTest(line=line):
                self.home.remove()
                self.home = Home()
                try:
                    self.run_session(line, lines)
                finally:
                    self.closeAll()

    def run_session(self, line, lines):
        typed = [row[2:] for row in lines if row.startswith("$ ")]
        labels = ("WRITE field:", "READ field:", "text row:", "text row 1 shows:", "cursor: column", "key:")
        field = {label: row[len(label):].strip() for row in lines for label in labels if row.startswith(label)}
        received = [re.match(r"^~/(\S+) receives: (.*)$", row) for row in lines]
        received = [match for match in received if match]
        self.assertTrue(typed and typed[-1].startswith("parlotex RUN") and
                        (len(received) == 1) != ("text row 1 shows:" in field),
                        f"manual.md line {line} shows a session and what a file receives or a row shows")
        for made in filter(None, (re.match(r"^~/(\S+) holds: (.*)$", row) for row in lines)):
            path = os.path.join(self.home.folder, made.group(1))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(made.group(2).encode("utf-8") + b"\r\n")
        pane = self.pane(f"{self.home.env_command()} sh")
        wait_for_prompt(pane)
        for command in typed[:-1]:
            pane.line(command)
        # The marker is not in the line typed, so only the shell's answer shows it, wherever
        # the typed lines' echo left the cursor.
        pane.line("printf 'RE%sDY\\n' A")
        pane.wait_for(lambda s: "READY" in s and s.rstrip("\n").split("\n")[-1] == "$",
                      "the shell after the settings")
        pane.line(typed[-1])
        pane.wait_for(lambda s: "Defaults used." in s and s.rstrip("\n").split("\n")[-1] == "$",
                      "the hosted shell's prompt after the banner")
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        if "READ field:" in field:
            pane.keys("F9", "Up", "Home")
            pane.text(field["READ field:"])
            pane.wait_for(lambda s: s.startswith("Read═" + field["READ field:"]), "the name in the READ field")
            pane.keys(TMUX_KEYS[field["key:"]])
            pane.wait_for(lambda s: s.split("\n")[1].startswith(field["text row 1 shows:"]),
                          f"manual.md line {line}: the file's first line on the first text row")
            pane.keys("Escape")
            return
        pane.keys("F9", "Up", "Home", "Home")
        pane.text(field["WRITE field:"])
        pane.keys("Down", "Home")
        pane.text(field["text row:"])
        pane.keys("Home", *["Right"] * (int(field.get("cursor: column", "1")) - 1))
        pane.wait_for(lambda s: f"═Write═{field['WRITE field:']}" in s and field["text row:"] in s,
                      "the WRITE field and the text row")
        pane.keys(TMUX_KEYS[field["key:"]])
        path = os.path.join(self.home.folder, received[0].group(1))
        expected = control_bytes(received[0].group(2))
        got = wait_for_file(path, expected)
        pane.keys("Escape")
        self.assertEqual(got, expected, f"manual.md line {line}; the pane shows:\n{pane.screen()}")


if __name__ == "__main__":
    unittest.main()
