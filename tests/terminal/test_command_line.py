"""parlotex's command line as a Linux program: what goes to standard output and what to
standard error, the tools that need a terminal, the folders the configuration file is
looked for in, and the cursor after the attribute preview however it ends."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import unittest

from test_terminal_host import PARLOTEX, Pane, own_folders

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
NO_TERMINAL = "parlotex: standard input is not a terminal\n"
PADDING = b"----.----\r\n" * 12  # no file under 100 bytes is read further
WRONG_VERSION = b"PX0001\r\n" + PADDING
NOT_PARLOTEX = b"PARLOTEX\r\n" + PADDING


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="parlotex-command-line-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def run_parlotex(self, *arguments, user=(), **settings):
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **own_folders(self.folder),
                       "TERM": "screen", **settings}
        return subprocess.run([*user, PARLOTEX, *arguments], cwd=self.folder, env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    def place(self, folder, data):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "PARLOTEX"), "wb") as f:
            f.write(data)


class StandardOutputAndError(Folder):
    def test_listings_go_to_standard_output_and_refusals_to_standard_error(self):
        cases = [([], "╔═══", "", 0),
                 (["--help"], "Usage: parlotex", "", 0),
                 (["-h"], "Usage: parlotex", "", 0),
                 (["S41"], "", "parlotex: The storage space range is S2 - S40 for 2,000 - 40,000 bytes\r\n"
                                "Default is S4 for 4,000 bytes\r\n", 1),
                 (["-81"], "", "parlotex: Initial top row value of menu can be 1 - 80 only\r\n", 1),
                 # without a terminal: nothing drawn, no prompt, no banner
                 (["M"], "", NO_TERMINAL, 2),
                 (["A30", "A"], "", NO_TERMINAL, 2),
                 (["RUN"], "", NO_TERMINAL, 2),
                 (["-5"], "", NO_TERMINAL, 2)]
        for arguments, out, error, status in cases:
            with self.subTest(arguments=arguments):
                result = self.run_parlotex(*arguments)
                stdout, stderr = result.stdout.decode(), result.stderr.decode()
                self.assertEqual(stdout == "", out == "", stdout)
                self.assertTrue(stdout.startswith(out), stdout)
                self.assertEqual(stderr, error)
                self.assertEqual(result.returncode, status)

    def test_a_refused_configuration_file_is_told_on_standard_error(self):
        self.place(self.folder, WRONG_VERSION)
        result = self.run_parlotex("-5")  # installs: the file is read, no terminal needed yet
        self.assertEqual((result.stdout, result.stderr.decode(), result.returncode),
                         (b"", f"parlotex: {self.folder}/PARLOTEX:1: This is not the correct version\r\n", 1))

    def test_help_fits_80_columns_and_names_a23s_colours_as_the_manual_does(self):
        usage = self.run_parlotex("--help").stdout.decode()
        for line in usage.splitlines():
            self.assertLessEqual(len(line), 80, line)
        with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
            colours = re.search(r"^\| 23 \| ([a-z ]+) \|$", f.read(), re.MULTILINE).group(1)
        self.assertIn(f"A23 RUN puts the menu on row 5 in {colours}.", " ".join(usage.split()))


class ConfigurationFolders(Folder):
    def test_the_users_folder_then_each_system_folder_in_turn_then_path(self):
        home, first, second, on_path = (os.path.join(self.folder, name) for name in ("home", "one", "two", "bin"))
        cases = [("the user's folder first", {home: NOT_PARLOTEX, first: WRONG_VERSION},
                  "This is not a PARLOTEX file"),
                 ("the first system folder next", {first: WRONG_VERSION, second: NOT_PARLOTEX},
                  "This is not the correct version"),
                 ("the second system folder", {second: WRONG_VERSION, on_path: NOT_PARLOTEX},
                  "This is not the correct version"),
                 ("then PATH", {on_path: NOT_PARLOTEX}, "This is not a PARLOTEX file")]
        for name, files, message in cases:
            with self.subTest(name):
                for folder in (os.path.join(home, "parlotex"), os.path.join(first, "parlotex"),
                               os.path.join(second, "parlotex"), on_path):
                    shutil.rmtree(folder, ignore_errors=True)
                for folder, data in files.items():
                    self.place(folder if folder == on_path else os.path.join(folder, "parlotex"), data)
                result = self.run_parlotex("-5", XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=f"relative:{first}:{second}",
                                           PATH=f"{on_path}:{os.environ.get('PATH', '/usr/bin:/bin')}")
                self.assertIn(message, result.stderr.decode())

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to run as another user")
    def test_a_system_file_that_the_user_may_read_but_not_write_is_read(self):
        # As installed by the package: owned by root, 0644, read by an ordinary user.
        os.chmod(self.folder, 0o755)
        self.place(os.path.join(self.folder, "xdg", "parlotex"), WRONG_VERSION)
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        result = self.run_parlotex("-5", user=nobody, XDG_CONFIG_HOME=os.path.join(self.folder, "none"),
                                   XDG_CONFIG_DIRS=os.path.join(self.folder, "xdg"))
        self.assertEqual((result.stderr.decode(), result.returncode),
                         (f"parlotex: {self.folder}/xdg/parlotex/PARLOTEX:1: This is not the correct version\r\n", 1))


class CursorAfterThePreview(unittest.TestCase):
    def test_the_cursor_is_shown_again_however_the_preview_ends(self):
        folder = tempfile.mkdtemp(prefix="parlotex-preview-")
        self.addCleanup(shutil.rmtree, folder, True)
        for end in ("Escape", signal.SIGTERM, signal.SIGHUP):
            with self.subTest(end=str(end)):
                pid = os.path.join(folder, "pid")
                if os.path.exists(pid):
                    os.remove(pid)
                script = f"sh -c {shlex.quote(f'echo $$ > pid; exec {PARLOTEX} A')}; echo EXIT $?; exec cat"
                pane = Pane(f"sh -c {shlex.quote(script)}", folder, 80, 25)
                self.addCleanup(pane.close)
                pane.wait_for_text("This is attribute value")
                if end == "Escape":
                    pane.keys("Escape")
                else:
                    with open(pid) as f:
                        os.kill(int(f.read()), end)
                pane.wait_for_text("EXIT ")
                shown = pane.tmux("display-message", "-p", "-t", "main", "#{cursor_flag}").strip()
                self.assertEqual(shown, "1", pane.screen())
                pane.close()


if __name__ == "__main__":
    unittest.main()
