"""Mistakes on the Linux command line and in the configuration file, told as a Linux
program tells them: on standard error, each starting with "parlotex: ", GNU's words for
an option it does not have, the file and the line of a configuration file it refuses;
and the help listing of plain parlotex, whose every example the Linux program takes."""

import os
import re
import shutil
import subprocess
import unittest

from test_command_line import NO_TERMINAL, SOURCE, Folder

HINT = "Try 'parlotex --help' for more information.\n"
ROW_HINT = "The - option takes the menu's top row, 1 to 80: -5 opens the menu on row 5.\n"
with open(os.path.join(SOURCE, "docs", "PARLOTEX"), "rb") as f:
    SAMPLE = f.read().split(b"\n")[:-1]  # its lines, each still ending in CR


def sample_with(line=None, text=None, lines=None):
    """The sample configuration file with line `line` (1-based) replaced by `text`, or cut
    to its first `lines` lines."""
    changed = list(SAMPLE if lines is None else SAMPLE[:lines])
    if line is not None:
        changed[line - 1] = text + b"\r"
    return b"\n".join(changed) + b"\n"


class Options(Folder):
    def test_each_option_word_is_taken_or_refused_as_a_gnu_program_would(self):
        cases = [
            (["--bogus"], "", "parlotex: unknown option '--bogus'\n" + HINT, 2),
            (["--versio"], "", "parlotex: unknown option '--versio'\n" + HINT, 2),  # no abbreviations
            (["--"], "", "parlotex: unknown option '--'\n" + HINT, 2),
            (["-5", "--bogus", "RUN"], "", "parlotex: unknown option '--bogus'\n" + HINT, 2),
            (["-v"], "", "parlotex: unknown option '-v'\n" + ROW_HINT + HINT, 2),
            (["-?"], "", "parlotex: unknown option '-?'\n" + ROW_HINT + HINT, 2),
            (["--version"], "parlotex 1.0 (terminal host)\n", "", 0),
            (["M", "--help"], "Usage: parlotex", "", 0),  # among the options, wherever
            # the words after RUN are the program's own, whatever they look like
            (["RUN", "ls", "--bogus"], "", NO_TERMINAL, 2),
            (["RUN", "ls", "--help"], "", NO_TERMINAL, 2),
            (["-5", "run", "less", "-v"], "", NO_TERMINAL, 2),
            # DOS's own refusals, told as a Linux program's
            (["-81"], "", "parlotex: Initial top row value of menu can be 1 - 80 only\r\n", 1),
            (["-", "81"], "", "parlotex: Initial top row value of menu can be 1 - 80 only\r\n", 1),
            (["X"], "", "parlotex: Unknown parameter on the command line\r\n", 1),
            (["M1500"], "", "parlotex: Only alt numeric keypad OR regular key\r\n"
                            "combinations can be a menu hot key, not both.\r\n", 1),
            # "-" with its number, together or apart, as on DOS
            (["-5"], "", NO_TERMINAL, 2),
            (["-", "5"], "", NO_TERMINAL, 2),
        ]
        for arguments, out, error, status in cases:
            with self.subTest(arguments=arguments):
                result = self.run_parlotex(*arguments)
                stdout, stderr = result.stdout.decode(), result.stderr.decode()
                self.assertTrue(stdout.startswith(out) and (stdout == "") == (out == ""), stdout)
                self.assertEqual((stderr, result.returncode), (error, status))


class HelpListing(Folder):
    def test_plain_parlotex_lists_what_is_true_on_linux_and_every_example_is_taken(self):
        result = self.run_parlotex()
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        lines = result.stdout.decode().split("\n")
        self.assertEqual(lines[-1], "")
        lines = lines[:-1]
        self.assertTrue(lines[0].startswith("╔") and lines[-1].startswith("╚"), lines)
        for line in lines:
            self.assertEqual(len(line), 74, line)
        text = "\n".join(lines)
        for false_on_linux in ("No parameter after Run", "1 - 51", "COVOX", "<ntr>", "PARLOTEX RUN", "typed PARLOTEX"):
            self.assertNotIn(false_on_linux, text)
        examples = [re.match(r"(parlotex [^ ]+(?: [^ ]+)*?)(?:  |$)", line[1:]).group(1)
                    for line in lines if line[1:].startswith("parlotex ")]
        self.assertGreaterEqual(len(examples), 9, examples)
        for example in examples:
            with self.subTest(example=example):
                # Taken: without a terminal each ends before it installs, draws or asks.
                result = self.run_parlotex(*example.split()[1:])
                self.assertEqual((result.stderr.decode(), result.returncode), (NO_TERMINAL, 2))


class ConfigurationFileRefusals(Folder):
    def user_file(self):
        return os.path.join(self.folder, ".config", "parlotex", "PARLOTEX")

    def test_a_refusal_names_the_file_found_and_its_line(self):
        on_path = os.path.join(self.folder, "bin")
        cases = [
            (sample_with(10, b"300"), 10, "The redefinition key values are 0 - 255 only"),
            (sample_with(10, b"25,17"), 10, "The redefinition key values are 0 - 255 only"),
            (sample_with(4, b"----,---+"), 4, "+-+-.-*-- type of line expected here."),
            (sample_with(1, b"PX0001"), 1, "This is not the correct version"),
            (sample_with(1, b"QX0000"), 1, "This is not a PARLOTEX file"),
            (sample_with(30, b"11"), 30, "No more than 10 allowed here"),
            (sample_with(lines=36), 36, "Not enough lines exist in PARLOTEX"),  # the last line there is
            (sample_with(lines=30), 30, "Not enough lines exist in PARLOTEX"),
            (b"PX0000\r\n", None, "This is under 100 bytes in length"),  # the file as a whole
            (b"PX0000\r\n" + b"x" * 10001, None, "This is over 10,000 bytes in length"),
        ]
        for data, line, message in cases:
            for where in (os.path.dirname(self.user_file()), self.folder, on_path):
                with self.subTest(message=message, line=line, where=where):
                    for folder in (os.path.dirname(self.user_file()), self.folder, on_path):
                        if os.path.exists(os.path.join(folder, "PARLOTEX")):
                            os.remove(os.path.join(folder, "PARLOTEX"))
                    self.place(where, data)
                    result = self.run_parlotex("-5", PATH=f"{on_path}:{os.environ.get('PATH', '/usr/bin:/bin')}")
                    place = os.path.join(where, "PARLOTEX") + ("" if line is None else f":{line}")
                    self.assertEqual((result.stderr.decode(), result.returncode),
                                     (f"parlotex: {place}: {message}\r\n", 1))

    def test_a_file_its_owner_keeps_from_changes_is_read(self):
        self.place(os.path.dirname(self.user_file()), sample_with(10, b"300"))
        os.chmod(self.user_file(), 0o444)
        result = self.run_parlotex("-5")
        self.assertEqual((result.stderr.decode(), result.returncode),
                         (f"parlotex: {self.user_file()}:10: The redefinition key values are 0 - 255 only\r\n", 1))
        with open(self.user_file(), "rb") as f:
            self.assertEqual(f.read(), sample_with(10, b"300"))  # never written

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to run as another user")
    def test_a_file_its_user_may_not_read_is_said_and_the_search_goes_on(self):
        os.chmod(self.folder, 0o755)
        system = os.path.join(self.folder, "xdg", "parlotex")
        self.place(os.path.dirname(self.user_file()), sample_with(10, b"300"))
        self.place(system, sample_with(4, b"----,---+"))
        for folder in (os.path.join(self.folder, ".config"), os.path.dirname(self.user_file())):
            os.chmod(folder, 0o755)
        os.chmod(self.user_file(), 0o600)  # root's own
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        result = self.run_parlotex("-5", user=nobody, XDG_CONFIG_DIRS=os.path.join(self.folder, "xdg"))
        self.assertEqual((result.stderr.decode(), result.returncode),
                         (f"parlotex: {self.user_file()}: Permission denied, passed over\n"
                          f"parlotex: {system}/PARLOTEX:4: +-+-.-*-- type of line expected here.\r\n", 1))


if __name__ == "__main__":
    unittest.main()
