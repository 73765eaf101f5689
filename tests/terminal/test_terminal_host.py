"""The terminal host as a user meets it: parlotex RUN with a small shell inside tmux,
keys sent with send-keys, the pane read with capture-pane. Every wait is for a state of
the pane or of a file, never for a time."""

import os
import pty
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PARLOTEX = os.path.abspath(os.path.join(BUILD, "parlotex"))
WAIT_SECONDS = 15


def own_folders(home):
    """HOME and the XDG folders of a test, all inside `home`: nothing the machine has
    installed (/etc/xdg/parlotex/PARLOTEX from the package) is read."""
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CONFIG_DIRS": os.path.join(home, ".xdg"), "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_STATE_HOME": os.path.join(home, ".local", "state")}
# After the run the pane's shell keeps the terminal's settings for a look, and stays.
AFTER_RUN = "stty -g > stty.after; exec cat"


def descendants(root):
    """The processes below `root`, from /proc: what a pane started, down to the host's child."""
    children = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Pane:
    """One tmux server with one window running `command` in `folder`. Closing it ends the
    server and everything that ran in the pane, even what outlived the pane's hang-up."""

    count = 0
    END_SECONDS = 10

    def __init__(self, command, folder, width=100, height=30):
        Pane.count += 1
        # The server's socket lies in the test's own folder, which goes with the test.
        self.socket = os.path.join(folder, f".tmux-{os.getpid()}-{Pane.count}")
        self.processes = []
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "-c", folder, "-s", "main", command)
        server, pane = self.tmux("display-message", "-p", "-t", "main", "#{pid} #{pane_pid}").split()
        self.processes = [int(server), int(pane)]

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, *arguments], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        if not self.processes:
            return
        server, pane = self.processes
        started = [server, pane] + descendants(pane)
        self.processes = []
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        deadline = time.monotonic() + self.END_SECONDS
        while any(alive(pid) for pid in started) and time.monotonic() < deadline:
            time.sleep(0.05)  # a poll for the processes' end, not a wait for a time
        for pid in started:
            if alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "main", *keys)

    def text(self, text):
        self.tmux("send-keys", "-t", "main", "-l", text)

    def line(self, text):
        self.text(text)
        self.keys("Enter")

    def hex_bytes(self, data):
        self.tmux("send-keys", "-t", "main", "-H", *[f"{b:02x}" for b in data])

    # capture-pane leaves out the blanks at the ends of lines: a lone prompt reads "$".
    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", "-t", "main", *(["-e"] if escapes else []))

    def rows(self):
        return self.screen().split("\n")

    def cursor(self):
        return self.tmux("display-message", "-p", "-t", "main", "#{cursor_x},#{cursor_y}").strip()

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))

    def wait_for(self, test, what, progress=None):
        """Waits for `test` of the screen; with `progress`, for as long as its value changes
        within each WAIT_SECONDS."""
        deadline = time.monotonic() + WAIT_SECONDS
        seen = progress() if progress else None
        while True:
            screen = self.screen()
            if test(screen):
                return screen
            if progress and progress() != seen:
                seen = progress()
                deadline = time.monotonic() + WAIT_SECONDS
            if time.monotonic() > deadline:
                raise AssertionError(f"waited for {what}; the pane shows:\n{screen}")

    def wait_for_text(self, text):
        return self.wait_for(lambda screen: text in screen, repr(text))


ATTRIBUTES_SET = {1: "bold", 2: "dim", 3: "italic", 4: "underline", 5: "blink", 7: "reverse", 9: "strike"}
ATTRIBUTES_CLEARED = {22: ("bold", "dim"), 23: ("italic",), 24: ("underline",), 25: ("blink",),
                      27: ("reverse",), 29: ("strike",)}


def apply_sgr(style, parameters):
    codes = [int(code) if code else 0 for code in re.split("[;:]", parameters)] if parameters else [0]
    while codes:
        code = codes.pop(0)
        if code == 0:
            style.clear()
        elif code in ATTRIBUTES_SET:
            style[ATTRIBUTES_SET[code]] = True
        elif code in ATTRIBUTES_CLEARED:
            for name in ATTRIBUTES_CLEARED[code]:
                style.pop(name, None)
        elif code in (38, 48):
            kind = codes.pop(0)
            style["fg" if code == 38 else "bg"] = tuple([kind] + [codes.pop(0) for _ in range(1 if kind == 5 else 3)])
        elif 30 <= code <= 37 or 90 <= code <= 97:
            style["fg"] = code
        elif 40 <= code <= 47 or 100 <= code <= 107:
            style["bg"] = code
        elif code == 39:
            style.pop("fg", None)
        elif code == 49:
            style.pop("bg", None)


def styled_cells(capture):
    """capture-pane -e text as rows of (character, style) cells; where a terminal puts an
    attribute change (at a line's end or the next line's start) does not count, nor do
    blanks at the end of a row in the default style."""
    rows, style = [], {}
    for line in capture.split("\n"):
        cells = []
        for piece in re.finditer(r"\x1b\[([0-9;:]*)m|.", line):
            if piece.group(0).startswith("\x1b["):
                apply_sgr(style, piece.group(1))
            else:
                cells.append((piece.group(0), tuple(sorted(style.items()))))
        while cells and cells[-1] == (" ", ()):
            cells.pop()
        rows.append(cells)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def contents(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as file:
        return file.read()


def wait_for_file(path, expected):
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        data = contents(path)
        if data == expected or time.monotonic() > deadline:
            return data


def wait_for_file_holding(path, part):
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        data = contents(path) or b""
        if part in data or time.monotonic() > deadline:
            return data


def wait_for_prompt(pane):
    """The shell's prompt on the last line written, after whatever the installer printed."""
    return pane.wait_for(lambda screen: screen.rstrip("\n").split("\n")[-1] == "$", "the prompt")


class HostedShell(unittest.TestCase):
    """parlotex RUN over sh in a fresh folder, with a private runtime folder."""

    width = 100
    height = 30

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="parlotex-tmux-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.work = os.path.join(self.folder, "work")
        os.mkdir(self.work)
        self.panes = []

    def tearDown(self):
        for pane in self.panes:
            pane.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def environment(self, **settings):
        values = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **own_folders(self.folder),
                  "TERM": "screen", "SHELL": "/bin/sh", "PS1": "$ ",
                  "XDG_RUNTIME_DIR": self.runtime, **settings}
        return "env -i " + " ".join(f"{k}={shlex.quote(v)}" for k, v in values.items())

    def start(self, *program, width=None, height=None, before="", **settings):
        """The pane's shell runs `before`, then parlotex RUN `program`, then reports its
        exit code and waits."""
        command = (f"{before} {self.environment(**settings)} {PARLOTEX} RUN "
                   f"{' '.join(shlex.quote(word) for word in program)}; "
                   f"echo \"EXIT $?\"; {AFTER_RUN}")
        pane = Pane(f"sh -c {shlex.quote(command)}", self.work, width or self.width, height or self.height)
        self.panes.append(pane)
        return pane

    def start_shell(self, width=None, height=None, **settings):
        """The hosted shell at its prompt, the installer's messages cleared away."""
        pane = self.start("sh", width=width, height=height, **settings)
        wait_for_prompt(pane)
        pane.line(r"printf '\033[H\033[2J'")
        pane.wait_for(lambda screen: screen.strip() == "$", "the cleared screen")
        return pane


class MenuOverTheChild(HostedShell):
    def test_menu_opens_writes_a_file_and_gives_the_screen_back_exactly(self):
        pane = self.start_shell()
        pane.line(r"printf '\033[1;31mred alert\033[0m on \033[44mblue\033[0m\n'")
        pane.line("printf 'Grüße, naïve café ═ 日本\\n'")
        pane.wait_for(lambda s: "café ═ 日本\n$\n" in s, "the child's lines")
        before, cursor = pane.screen(escapes=True), pane.cursor()

        pane.keys("M-m")
        screen = pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        rows = screen.split("\n")
        self.assertTrue(rows[0].startswith("Read═" + " " * 34 + "═Write═"), screen)
        self.assertIn("INS══", rows[4], screen)
        self.assertIn("═TALK═<esc>═exits", rows[4], screen)
        self.assertNotIn("red alert", screen)  # the menu covers the child's rows
        menu = styled_cells(pane.tmux("capture-pane", "-p", "-e", "-N", "-t", "main"))[:5]  # blanks kept
        holes = [(row, column) for row, cells in enumerate(menu) for column, (_, style) in enumerate(cells[:80])
                 if dict(style).get("fg") != 37 or dict(style).get("bg") != 40]
        self.assertEqual(([len(cells) >= 80 for cells in menu], holes), ([True] * 5, []), screen)

        pane.keys("F9")
        pane.text("hello from tmux")
        pane.keys("Up", "Home", "Home")  # the name row, the READ field, the WRITE field
        pane.text("NOTES.txt")
        pane.wait_for(lambda s: "═Write═NOTES.txt" in s, "the name in the WRITE field")
        with open(os.path.join(self.work, "notes.txt"), "wb") as notes:
            notes.write(b"first line\r\n")
        pane.keys("M-w")  # appended to the existing notes.txt, found without case, as Linux text
        self.assertEqual(wait_for_file(os.path.join(self.work, "notes.txt"),
                                       b"first line\r\nhello from tmux\n"),
                         b"first line\r\nhello from tmux\n")

        pane.keys("Escape")
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        restored = pane.screen(escapes=True)
        self.assertEqual(styled_cells(restored), styled_cells(before), restored)  # colours too
        self.assertEqual(pane.cursor(), cursor)

        pane.line("echo still here")
        pane.wait_for_text("still here\n$")

    def test_the_child_waits_while_the_menu_is_open(self):
        fifo = os.path.join(self.work, "fifo")
        os.mkfifo(fifo)
        pane = self.start("sh", "-c", "echo ready; cat fifo")
        pane.wait_for_text("ready")
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        with open(fifo, "w") as child_input:
            child_input.write("written while the menu is open\n")
            child_input.flush()
            pane.keys("F9")
            pane.text("z")  # keys after the child's output: the menu shows them, not it
            screen = pane.wait_for(lambda s: s.split("\n")[1].startswith("z"), "the typed key")
            self.assertNotIn("written while", screen)
            pane.keys("Escape")
            pane.wait_for_text("written while the menu is open")

    def test_a_name_without_a_folder_is_in_the_folder_the_child_is_in(self):
        pane = self.start_shell()
        pane.line("mkdir -p Deeper/Down && cd Deeper/Down && pwd")
        pane.wait_for_text("/Deeper/Down\n$")
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        pane.keys("F9")
        pane.text("written where the shell is")
        pane.keys("Up", "Home", "Home")
        pane.text("here.txt")
        pane.keys("M-w")
        written = os.path.join(self.work, "Deeper", "Down", "here.txt")
        self.assertEqual(wait_for_file(written, b"written where the shell is\n"),
                         b"written where the shell is\n")
        pane.keys("Escape")

    def test_a_window_too_small_declines_the_menu_and_consumes_the_hot_key(self):
        for name, width, height in [("narrow", 60, 30), ("short", 100, 4)]:
            with self.subTest(name):
                pane = self.start_shell(width=width, height=height)
                pane.keys("M-m")
                pane.line("echo after")
                screen = pane.wait_for_text("after\n$")
                self.assertTrue(screen.startswith("$ echo after\nafter\n"), screen)
                pane.close()

    def test_a_resize_while_the_menu_is_open_closes_into_a_session_that_goes_on(self):
        # The child notes each size it is told of, and echoes each line with its size.
        script = ("import os, signal, sys\n"
                  "def note(*_):\n    open('sizes', 'a').write('%d %d\\n' % os.get_terminal_size(0))\n"
                  "signal.signal(signal.SIGWINCH, note)\nprint('\\n'.join(map(str, range(1, 26))))\n"
                  "for line in sys.stdin:\n    print('got %s %d %d' % ((line.strip(),) + os.get_terminal_size(0)))\n")
        sizes_file = os.path.join(self.work, "sizes")
        pane = self.start("python3", "-c", script)
        pane.wait_for_text("25\n")
        sizes = [("below the cursor's row and narrow", 70, 10), ("larger", 110, 35), ("short", 100, 3)]
        for number, (name, width, height) in enumerate(sizes):
            with self.subTest(name):
                pane.keys("M-m")
                pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                pane.resize(width, height)
                told = wait_for_file_holding(sizes_file, f"{width} {height}\n".encode())
                self.assertTrue(told.endswith(f"{width} {height}\n".encode()), told)
                pane.keys("Escape")
                pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
                pane.line(f"line{number}")
                screen = pane.wait_for_text(f"got line{number} {width} {height}")
                # The banner may still show; the menu's own rows are gone.
                self.assertNotIn("═Write═", screen)
                self.assertNotIn("TALK", screen)
                pane.resize(self.width, self.height)
                back = f"{self.width} {self.height}\n".encode()
                deadline = time.monotonic() + WAIT_SECONDS
                while (contents(sizes_file) or b"").count(back) <= number and time.monotonic() < deadline:
                    pass
        pane.keys("C-d")
        pane.wait_for_text("EXIT 0")

    def test_the_childs_modes_neither_break_the_menu_nor_move_its_output(self):
        # Each child sets its modes and writes, waits for a line, then writes again; run
        # with the menu opened and closed during the wait, it must end as without it.
        cases = [("insert mode", r"printf 'abcdef\033[4h\033[1;3H'", "printf XY"),
                 ("origin mode in a scroll region", r"printf '\033[5;10r\033[?6hin region\033[3;4H'",
                  r"printf 'Z\r\nnext'"),
                 ("a pending wrap at the last column", r"printf '\033[8;1H'; printf '%*s' 100 '' | tr ' ' x",
                  "echo Y")]
        for name, before, after in cases:
            with self.subTest(name):
                screens = []
                for with_menu in (False, True):
                    script = f"stty -echo; printf '\\033[H\\033[2J'; {before}; read x; {after}; read x"
                    pane = self.start("sh", "-c", script)
                    pane.wait_for(lambda s: "PARLOTEX" not in s and s.strip() != "", "the child's text")
                    shown = pane.screen()
                    if with_menu:
                        pane.keys("M-m")
                        menu = pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                        self.assertTrue(menu.split("\n")[0].startswith("Read═" + " " * 34 + "═Write═"), menu)
                        self.assertIn("═TALK═<esc>═exits", menu.split("\n")[4], menu)
                        pane.keys("Escape")
                        pane.wait_for(lambda s: s == shown, "the child's screen back")
                    pane.keys("Enter")
                    screens.append(pane.wait_for(lambda s: s != shown, "the child's second output"))
                    pane.close()
                self.assertEqual(screens[1], screens[0])

    def test_window_size_changes_reach_the_child(self):
        pane = self.start_shell()
        pane.resize(90, 20)
        pane.line("stty size")
        pane.wait_for_text("20 90")


class Devices(HostedShell):
    def open_menu_with_line(self, pane, text, device):
        """The menu open, `text` on its first text row, `device` in the WRITE field and
        the cursor back on the text row."""
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        pane.keys("F9")
        pane.text(text)
        pane.keys("Up", "Home", "Home")
        pane.text(device)
        pane.keys("Down", "Home")
        return pane.wait_for(lambda s: f"═Write═{device}" in s, "the device's name")

    def test_a_line_goes_to_a_file_backed_printer(self):
        printer = os.path.join(self.folder, "printer.out")
        pane = self.start_shell(PARLOTEX_P1=printer)
        self.open_menu_with_line(pane, "hello printer", "p1")
        pane.keys("M-l")
        self.assertEqual(wait_for_file(printer, b"hello printer\r\n"), b"hello printer\r\n")
        pane.keys("Escape")

    def test_a_line_goes_to_a_serial_device_as_it_is_set_up(self):
        modem, line = os.openpty()  # the line's far end plays the modem
        self.addCleanup(os.close, modem)
        self.addCleanup(os.close, line)
        tty.setraw(line)
        pane = self.start_shell(PARLOTEX_S1=os.ttyname(line))
        self.open_menu_with_line(pane, "ATDT 555/M", "s1")
        pane.keys("M-l")
        received = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while b"\n" not in received and time.monotonic() < deadline:
            ready, _, _ = select.select([modem], [], [], deadline - time.monotonic())
            if ready:
                received += os.read(modem, 100)
        self.assertEqual(received, b"ATDT 555\r\r\n")  # "/M" is the slash escape for CR
        pane.keys("Escape")

    def test_talk_mode_speaks_a_line_of_the_childs_screen_into_a_file(self):
        spoken = os.path.join(self.folder, "spoken.txt")
        pane = self.start_shell(PARLOTEX_SPEECH=spoken)
        pane.line("echo the line to speak")
        pane.wait_for_text("the line to speak\n$")
        pane.keys("M-m")
        screen = pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        self.assertEqual(screen.split("\n")[4][36:38], "══", screen)  # the speech device is open
        pane.keys("F10")  # TALK mode
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        pane.keys("M-a")  # the lines above the cursor
        self.assertIn(b"the line to speak", wait_for_file_holding(spoken, b"the line to speak"))

    def test_talk_mode_speaks_the_childs_own_characters_not_their_stand_ins(self):
        spoken = os.path.join(self.folder, "spoken.txt")
        pane = self.start_shell(PARLOTEX_SPEECH=spoken)
        pane.line("echo 中文 Grüße")
        pane.wait_for_text("中文 Grüße\n$")
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        pane.keys("F10")
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        pane.keys("M-a")
        # The typed line holds the words too: the wait is for the whole spoken line.
        self.assertIn("中文 Grüße\n".encode(), wait_for_file_holding(spoken, "中文 Grüße\n".encode()))

    def test_a_missing_device_is_off_line_and_never_created(self):
        missing = f"/dev/parlotex-no-such-port-{os.getpid()}"
        self.addCleanup(lambda: os.path.lexists(missing) and os.remove(missing))
        for setting, device in (("PARLOTEX_S2", "s2"), ("PARLOTEX_P2", "p2")):
            with self.subTest(device=device):
                pane = self.start_shell(**{setting: missing})
                self.open_menu_with_line(pane, "not for a file", device)
                pane.keys("M-l")
                pane.wait_for(lambda s: s.split("\n")[4].startswith("Off line ═══"), "Off line")
                pane.keys("Escape")
                self.assertFalse(os.path.lexists(missing))


class LinuxFiles(HostedShell):
    """Files as Linux keeps them, and files that are not text files at all."""

    def open_menu(self, pane):
        pane.keys("M-m")
        return pane.wait_for(lambda s: s.startswith("Read═"), "the menu")

    def read(self, pane, name):
        pane.keys("Up", "Home")
        pane.text(name)
        pane.wait_for(lambda s: s.startswith("Read═" + name), "the READ field")
        pane.keys("M-r")

    def write(self, pane, name, text):
        pane.keys("F9")
        pane.text(text)
        pane.keys("Up", "Home", "Home")
        pane.text(name)
        pane.wait_for(lambda s: f"═Write═{name}" in s and text in s, "the WRITE field and the row")
        pane.keys("M-w")

    def status(self, pane, text):
        return pane.wait_for(lambda s: s.split("\n")[4].startswith(text), repr(text))

    def refused_both_ways(self, pane, name):
        """Alt-W, then Alt-R (which shows the help text again) on `name`: each refused."""
        self.write(pane, name, "not written")
        self.status(pane, "Access lock ")
        pane.keys("Down", "Home")  # from the WRITE field back to the first text row
        self.read(pane, name)
        pane.wait_for(lambda s: s.split("\n")[1].startswith("  Cursor up/down") and
                      s.split("\n")[4].startswith("Access lock "), "the read refused")

    def test_utf8_files_with_lf_are_read_and_written_as_linux_text(self):
        # Their names too: typed in the menu, they are the UTF-8 names of Linux.
        with open(os.path.join(self.work, "grüße.txt"), "wb") as f:
            f.write("Grüße\nzweite Zeile\n中文 ═\n".encode())
        pane = self.start_shell()
        self.open_menu(pane)
        self.read(pane, "grüße.txt")
        rows = self.status(pane, "End of file.").split("\n")
        self.assertEqual(rows[1:4], ["Grüße", "zweite Zeile", "?? ═"], "\n".join(rows))
        self.write(pane, "écrit.txt", "éàü")
        self.assertEqual(wait_for_file(os.path.join(self.work, "écrit.txt"), "éàü\n".encode()), "éàü\n".encode())
        pane.keys("Escape")

    def test_the_dos_setting_keeps_dos_bytes_and_cr_lf(self):
        with open(os.path.join(self.work, "dos.txt"), "wb") as f:
            f.write(b"\x82t\x82\r\nsecond\r\n")
        pane = self.start_shell(PARLOTEX_TEXT="dos")
        self.open_menu(pane)
        self.read(pane, "dos.txt")
        rows = self.status(pane, "End of file.").split("\n")
        self.assertEqual(rows[1:3], ["été", "second"], "\n".join(rows))
        self.write(pane, "out.txt", "éàü")
        self.assertEqual(wait_for_file(os.path.join(self.work, "out.txt"), b"\x82\x85\x81\r\n"),
                         b"\x82\x85\x81\r\n")
        pane.keys("Escape")

    def test_a_typed_character_without_a_pc_form_rings_the_bell(self):
        pane = self.start_shell()
        output = os.path.join(self.folder, "output")
        pane.tmux("pipe-pane", "-o", "-t", "main", f"cat >> {shlex.quote(output)}")
        self.open_menu(pane)
        pane.keys("F9")
        pane.text("a中b")
        pane.wait_for(lambda s: s.split("\n")[1] == "ab", "the two letters typed")
        self.assertIn(b"\a", wait_for_file_holding(output, b"\a"))
        pane.keys("Escape")

    def test_a_fifo_is_refused_at_once_and_the_host_goes_on(self):
        os.mkfifo(os.path.join(self.work, "fifo"))
        pane = self.start_shell()
        self.open_menu(pane)
        self.refused_both_ways(pane, "fifo")
        pane.keys("Escape")
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        pane.line("echo after the fifo")
        pane.wait_for_text("after the fifo\n$")

    def test_a_file_beyond_dos_offsets_is_refused_and_left_as_it_was(self):
        for size in (2 ** 31, 2 ** 32 + 10):
            with self.subTest(size=size):
                big = os.path.join(self.work, "big.log")
                with open(big, "wb") as f:
                    f.write(b"0123456789abcdefghij")
                    f.truncate(size)  # sparse: no disk space taken
                pane = self.start_shell()
                self.open_menu(pane)
                self.refused_both_ways(pane, "big.log")
                pane.keys("Escape")
                pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
                self.assertEqual(os.path.getsize(big), size)
                with open(big, "rb") as f:
                    self.assertEqual(f.read(20), b"0123456789abcdefghij")


def spoken(row):
    """A menu row as the menu's speech says it: no frame characters, single blanks."""
    return " ".join(re.sub("[\u2500-\u259f]", " ", row).split()) or "blank"


class MenuSpeaks(HostedShell):
    """The menu speaking itself (PARLOTEX_MENU_SPEECH), its speech going to a file."""

    def test_rows_status_texts_and_typed_characters_are_spoken(self):
        speech = os.path.join(self.folder, "spoken.txt")
        pane = self.start_shell(PARLOTEX_SPEECH=speech, PARLOTEX_MENU_SPEECH="on")
        pane.keys("M-m")
        rows = pane.wait_for(lambda s: s.startswith("Read═"), "the menu").split("\n")
        expected = ["menu", spoken(rows[1])]
        self.assertEqual(wait_for_file(speech, lines(expected)), lines(expected), pane.screen())

        steps = [(["Down"], [spoken(rows[2])]),
                 (["F9"], ["blank"]),  # the text rows cleared: the cursor's row again
                 (["-l", "abc"], ["a", "b", "c"]),
                 (["BSpace"], ["c"]),
                 (["Home"], ["a"]),
                 (["F2"], ["ab"]),  # the row read again
                 (["Up", "Up", "Home"], ["blank", "Read Write", "blank"]),
                 (["-l", "no.txt"], ["n", "o", ".", "t", "x", "t"]),
                 (["M-r"], ["No such file", spoken(rows[1])])]
        for keys, said in steps:
            pane.keys(*keys)
            expected += said
            self.assertEqual(wait_for_file(speech, lines(expected)), lines(expected), pane.screen())

        pane.keys("Escape")  # closing says nothing
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        pane.line("echo closed")
        pane.wait_for_text("closed\n$")
        self.assertEqual(contents(speech), lines(expected))

    def test_with_the_setting_off_the_menu_says_nothing(self):
        speech = os.path.join(self.folder, "spoken.txt")
        pane = self.start_shell(PARLOTEX_SPEECH=speech, PARLOTEX_MENU_SPEECH="off")
        pane.keys("M-m")
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        pane.keys("Down")
        pane.text("abc")
        pane.wait_for(lambda s: s.split("\n")[2].startswith("abc"), "the typed text")
        pane.keys("Escape")
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        pane.line("echo closed")
        pane.wait_for_text("closed\n$")
        self.assertIsNone(contents(speech))


def lines(texts):
    return "".join(text + "\n" for text in texts).encode()


class InstallerInTheTerminal(HostedShell):
    def test_the_command_line_works_as_on_dos(self):
        cases = [("the help listing", [], [], "╔═══════════════════════════PARLOTEX═help═list", 0),
                 ("a refusal", ["S41"], [], "The storage space range is S2 - S40", 1),
                 ("the hot-key finder", ["M"], ["M-n"], "You need\nM 49,000", 0),
                 # F12 exists only for the enhanced read, which the space bar asks for
                 ("the finder's extended keys", ["M"], ["F12", "Space", "F12"],
                  "Now a key combination specific to your keyboard\n\nYou need\nM134,000", 0),
                 ("the attribute preview", ["A"], ["Right", "Escape"], "This is attribute value   8", 0),
                 ("--version", ["--version"], [], "parlotex ", 0)]
        for name, arguments, keys, expected, status in cases:
            with self.subTest(name):
                words = " ".join(shlex.quote(word) for word in arguments)
                pane = Pane(f"sh -c {shlex.quote(f'{PARLOTEX} {words}; echo EXIT $?; exec cat')}", self.work)
                self.panes.append(pane)
                if keys:
                    pane.wait_for(lambda s: s.strip() != "", "the tool's first words")
                for key in keys:
                    pane.keys(key)
                screen = pane.wait_for_text(f"EXIT {status}")
                self.assertIn(expected, screen)
                pane.close()


    def test_keys_typed_ahead_of_the_finder_reach_it(self):
        # The shell's read takes the line; Alt-N waits in the terminal for the finder.
        script = f"echo go; read -r line; {PARLOTEX} M; echo EXIT $?; exec cat"
        pane = Pane(f"sh -c {shlex.quote(script)}", self.work)
        self.panes.append(pane)
        pane.wait_for_text("go")
        pane.keys("Enter", "M-n")
        screen = pane.wait_for_text("EXIT 0")
        self.assertIn("You need\nM 49,000", screen)


class ConfigurationFile(HostedShell):
    def test_looked_up_in_the_current_folder_then_the_config_folder_then_path(self):
        # Files the installer refuses, each with its own message: the message tells which
        # file it found.
        padding = b"----.----\r\n" * 12  # no file under 100 bytes is read further
        not_parlotex, wrong_version = b"PARLOTEX\r\n" + padding, b"PX0001\r\n" + padding
        config = os.path.join(self.folder, "config")
        on_path = os.path.join(self.folder, "bin")
        cases = [("the current folder first", {self.work: not_parlotex, config: wrong_version},
                  "This is not a PARLOTEX file"),
                 ("the config folder next", {config: wrong_version, on_path: not_parlotex},
                  "This is not the correct version"),
                 ("then PATH", {on_path: not_parlotex}, "This is not a PARLOTEX file"),
                 ("none", {}, "I cannot find the PARLOTEX file. Defaults used.")]
        for name, files, message in cases:
            with self.subTest(name):
                for folder in (self.work, os.path.join(config, "parlotex"), on_path):
                    os.makedirs(folder, exist_ok=True)
                    if os.path.exists(os.path.join(folder, "PARLOTEX")):
                        os.remove(os.path.join(folder, "PARLOTEX"))
                for folder, data in files.items():
                    place = folder if folder != config else os.path.join(config, "parlotex")
                    with open(os.path.join(place, "PARLOTEX"), "wb") as file:
                        file.write(data)
                pane = self.start("true", XDG_CONFIG_HOME=config,
                                  PATH=f"{on_path}:{os.environ.get('PATH', '/usr/bin:/bin')}")
                screen = pane.wait_for_text("EXIT ")
                self.assertIn(message, screen)
                pane.close()


class KeysReachTheChild(HostedShell):
    def test_keys_not_consumed_reach_the_child_as_the_very_bytes_typed(self):
        typed = (b"\x1b[A" b"\x1b[15~" b"\x1bx" b"\xc3\xa9" b"\x01" b"\x1b[99~" b"\xe6\x97\xa5"
                 b"\x1b[<0;3;4M" b"z")
        pane = self.start("sh", "-c", f"stty raw -echo; echo ready; head -c {len(typed)} > received; stty sane")
        pane.wait_for_text("ready")
        pane.hex_bytes(typed)
        pane.wait_for_text("EXIT 0")
        self.assertEqual(contents(os.path.join(self.work, "received")), typed)


    def test_a_long_paste_into_a_child_that_echoes_it_arrives_whole(self):
        # More than the pseudo-terminal holds either way: the host must keep reading the
        # echo while the child's input is full.
        pasted = bytes(b"abcdefghij klmnop"[(n * 7) % 17] for n in range(60000))
        with open(os.path.join(self.folder, "paste"), "wb") as file:
            file.write(pasted)
        pane = self.start("sh", "-c", f"stty raw -echo; echo ready; head -c {len(pasted)} | tee received")
        pane.wait_for_text("ready")
        pane.tmux("load-buffer", os.path.join(self.folder, "paste"))
        pane.tmux("paste-buffer", "-t", "main")
        received = os.path.join(self.work, "received")
        # However slow the build, the paste goes on as long as the child receives more.
        pane.wait_for(lambda s: "EXIT 0" in s, "the paste's end",
                      progress=lambda: os.path.getsize(received) if os.path.exists(received) else 0)
        self.assertEqual(contents(received), pasted)


class TerminalQueries(HostedShell):
    def test_the_childs_queries_are_answered_by_the_real_terminal(self):
        # Secondary, then primary device attributes: tmux's answers, not a model's.
        script = ("import os, tty\ntty.setraw(0)\nos.write(1, b'\\033[>c\\033[c')\nanswer = b''\n"
                  "while answer.count(b'c') < 2:\n    answer += os.read(0, 1)\n"
                  "open('answer', 'wb').write(answer)\n")
        answers = []
        for hosted in (False, True):
            path = os.path.join(self.work, "answer")
            if os.path.exists(path):
                os.remove(path)
            if hosted:
                pane = self.start("python3", "-c", script)
            else:
                pane = Pane(f"python3 -c {shlex.quote(script)}; echo EXIT $?; exec cat", self.work)
                self.panes.append(pane)
            pane.wait_for_text("EXIT 0")
            answers.append(contents(path))
            pane.close()
        self.assertTrue(answers[0].startswith(b"\x1b[>"), answers)
        self.assertEqual(answers[1], answers[0])


class InOwnTerminal(HostedShell):
    """parlotex RUN in a pseudo-terminal of the test's own, whose far end the test plays."""

    def start_in_pty(self, *program):
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.work)
            environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **own_folders(self.folder),
                           "TERM": "xterm", "XDG_RUNTIME_DIR": self.runtime}
            try:
                os.execve(PARLOTEX, ["parlotex", "RUN", *program], environment)
            finally:
                os._exit(127)  # never the test runner again in this child

        def end():
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
            os.close(fd)
        self.addCleanup(end)
        return fd

    def read_until(self, fd, part):
        data = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while part not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"waited for {part!r}; the terminal got {data[-400:]!r}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    data += os.read(fd, 65536)
                except OSError:
                    raise AssertionError(f"the host ended before {part!r}; it wrote {data[-400:]!r}")
        return data


class KeyboardEnhancement(InOwnTerminal):
    """The test's terminal answers as one with the progressive keyboard enhancement does
    (tmux here has none): while the menu is open it sends keys as CSI code ; modifiers u."""

    def test_the_menu_asks_for_unambiguous_keys_and_takes_them(self):
        fd = self.start_in_pty("sh", "-c", "stty raw -echo; printf READY; exec cat")
        self.read_until(fd, b"READY")
        os.write(fd, b"\x1bm")  # Alt-M, as the terminal sends it with the enhancement off
        opened = self.read_until(fd, b"\x1b[2;1H")  # the cursor on the menu's first text row
        self.assertIn(b"\x1b[>1u", opened)
        self.assertLess(opened.index(b"\x1b[>1u"), opened.index(b"Read"))  # asked before the menu shows
        os.write(fd, b"\x1b[116;3u")  # Alt-T: the time typed at the cursor
        self.assertRegex(self.read_until(fd, b":"), rb"[0-9]+:[0-9]")
        os.write(fd, b"\x1b[27u")  # Esc, which needs no wait
        closed = self.read_until(fd, b"\x1b[<u")
        self.assertNotIn(b"\x1b[>1u", closed)
        os.write(fd, b"z")  # the child has the keyboard again
        self.read_until(fd, b"z")
        # A key the terminal still sent in that form, as it does just after the menu closes,
        # reaches the child in the form it knows.
        os.write(fd, b"\x1b[97;5u")  # Ctrl-A
        self.assertNotIn(b"97;5u", self.read_until(fd, b"\x01"))

    def test_a_child_that_asks_for_unambiguous_keys_gets_them_as_they_come(self):
        fd = self.start_in_pty("sh", "-c", "stty raw -echo; printf '\\033[>1uREADY'; exec cat")
        self.read_until(fd, b"READY")
        os.write(fd, b"\x1b[97;5u")  # Ctrl-A, in the form the child asked for
        self.read_until(fd, b"\x1b[97;5u")


class TerminalPutBack(HostedShell):
    def test_the_terminals_settings_come_back_however_the_run_ends(self):
        cases = [("the child killed", "kill -KILL $$", 137),
                 ("the host terminated", "kill -TERM $PPID", 143),
                 ("the host crashing", "kill -SEGV $PPID", 139),
                 ("the child's own status", "exit 7", 7)]
        for name, ending, status in cases:
            with self.subTest(name):
                before = os.path.join(self.work, "stty.before")
                after = os.path.join(self.work, "stty.after")
                for path in (before, after):
                    if os.path.exists(path):
                        os.remove(path)
                pane = self.start("sh", before="stty -g > stty.before;")
                wait_for_prompt(pane)
                pane.line(ending)
                pane.wait_for_text(f"EXIT {status}")
                self.assertEqual(wait_for_file(after, contents(before)), contents(before))
                pane.close()


    def test_the_childs_modes_are_turned_off_however_the_host_ends(self):
        modes = r"\033[?1h\033=\033[?1002h\033[?2004h\033[?25l\033[4h\033[5;10r\033[31m"
        flags = ("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag} #{mouse_any_flag} #{cursor_flag} "
                 "#{insert_flag} #{origin_flag} #{scroll_region_upper} #{scroll_region_lower}")
        cases = [("vim's modes, terminated", r"\033[?1049h" + modes + r"\033[?6h", False, "TERM", 143),
                 ("vim's modes, hung up", r"\033[?1049h" + modes, False, "HUP", 129),
                 ("with the menu open, terminated", modes + r"\033[?6h", True, "TERM", 143)]
        for name, setting, menu, signal_name, status in cases:
            with self.subTest(name):
                pane = self.start("sh", "-c", f"printf '{setting}'; echo $PPID > host.pid; exec sleep 60")
                pid = int(wait_for_file_holding(os.path.join(self.work, "host.pid"), b"\n"))
                if menu:
                    pane.keys("M-m")
                    pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                # The pid file can come before the child's modes have passed through the host.
                modes = lambda: pane.tmux("display-message", "-p", "-t", "main", flags).strip()
                deadline = time.monotonic() + WAIT_SECONDS
                while modes() == "0 0 0 0 1 0 0 0 29" and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertNotEqual(modes(), "0 0 0 0 1 0 0 0 29")
                os.kill(pid, getattr(signal, "SIG" + signal_name))
                pane.wait_for_text(f"EXIT {status}")
                self.assertEqual(pane.tmux("display-message", "-p", "-t", "main", flags).strip(),
                                 "0 0 0 0 1 0 0 0 29")
                screen = pane.screen(escapes=True)
                self.assertNotIn("Read═", screen)
                exit_line = [line for line in screen.split("\n") if "EXIT" in line][0]
                self.assertNotIn("31m", exit_line)
                os.remove(os.path.join(self.work, "host.pid"))
                pane.close()


class StartAndEnd(HostedShell):
    def test_the_screen_is_cleared_once_before_anything_is_printed(self):
        pane = self.start("sh", before="echo earlier;", PARLOTEX_DRIVE_E=os.path.join(self.folder, "missing"))
        wait_for_prompt(pane)
        history = pane.tmux("capture-pane", "-p", "-S", "-", "-t", "main")
        self.assertNotIn("earlier", pane.screen())
        self.assertIn("drive E:", pane.screen())  # the warning stays
        self.assertEqual(history.count("╔"), 1, history)  # the banner once
        shown = pane.screen()
        pane.keys("M-m")  # over the banner, which comes back as it was
        pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
        pane.keys("Escape")
        pane.wait_for(lambda s: s == shown, "the screen as it was")
        pane.line(r"printf '\033[H\033[2J'")  # the child's screen and the model agree
        pane.wait_for(lambda screen: screen.strip() == "$", "the cleared screen")

    def test_a_program_that_cannot_run_ends_the_start_before_it_prints_or_clears(self):
        with open(os.path.join(self.work, "plain-file"), "w") as file:
            file.write("echo not executable\n")
        for name, program, status in [("missing", "nosuchprogram", 127), ("not executable", "./plain-file", 126)]:
            with self.subTest(name):
                pane = self.start(program, before="echo earlier;")
                screen = pane.wait_for_text(f"EXIT {status}")
                self.assertTrue(screen.startswith(f"earlier\nparlotex: {program}: "), screen)
                self.assertNotIn("PARLOTEX", screen)
                pane.close()


    def test_a_refused_option_leaves_the_screen_as_it_was(self):
        command = (f"echo earlier; {self.environment(PARLOTEX_DRIVE_E=os.path.join(self.folder, 'missing'))} "
                   f"{PARLOTEX} S41 RUN sh; echo EXIT $?; exec cat")
        pane = Pane(f"sh -c {shlex.quote(command)}", self.work)
        self.panes.append(pane)
        screen = pane.wait_for_text("EXIT 1")
        self.assertTrue(screen.startswith("earlier\nparlotex: drive E:"), screen)
        self.assertIn("The storage space range is S2 - S40", screen)

    def test_a_child_that_closes_its_terminal_and_runs_on_leaves_the_host_serving(self):
        for name, signal_name, status in [("terminated", "TERM", 143), ("hung up", "HUP", 129)]:
            with self.subTest(name):
                before = os.path.join(self.work, "stty.before")
                after = os.path.join(self.work, "stty.after")
                for path in (before, after, os.path.join(self.work, "host.pid")):
                    if os.path.exists(path):
                        os.remove(path)
                pane = self.start("sh", "-c", "exec </dev/null >/dev/null 2>&1; echo $PPID > host.pid; exec sleep 60",
                                  before="stty -g > stty.before;")
                pid = int(wait_for_file_holding(os.path.join(self.work, "host.pid"), b"\n"))
                pane.keys("M-m")
                pane.wait_for(lambda s: s.startswith("Read═"), "the menu")
                pane.keys("Escape")
                pane.wait_for(lambda s: "Read═" not in s, "the menu closed")
                os.kill(pid, getattr(signal, "SIG" + signal_name))
                pane.wait_for_text(f"EXIT {status}")
                self.assertEqual(wait_for_file(after, contents(before)), contents(before))
                pane.close()


class Presence(HostedShell):
    def test_the_presence_socket_is_named_to_the_child_and_leaves_no_file(self):
        pane = self.start_shell()
        pane.line('echo "socket $PARLOTEX_SOCKET"')
        screen = pane.wait_for(lambda s: re.search(r"^socket @\S+$", s, re.M), "the socket's name")
        self.assertRegex(screen, rf"(?m)^socket @parlotex-{os.getuid()}-[0-9a-f]{{16}}$")
        self.assertEqual(os.listdir(self.runtime), [])

    def test_a_second_start_in_the_hosted_shell_finds_the_first(self):
        pane = self.start_shell()
        pane.line(f"{PARLOTEX} RUN; echo second $?")
        screen = pane.wait_for_text("second 0")
        self.assertIn("You don't have to do it, PARLOTEX is already in memory", screen)
        pane.line(f"{PARLOTEX} RUN sh -c 'echo inner; exit 5'; echo third $?")
        screen = pane.wait_for_text("third 5")
        self.assertIn("already in memory\ninner\nthird 5", screen)


if __name__ == "__main__":
    unittest.main()
