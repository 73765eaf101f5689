"""The terminal host as a user meets it: parlotex RUN with a small shell inside tmux,
keys sent with send-keys, the pane read with capture-pane. Every wait is for a state of
the pane or of a file, never for a time."""

import os
import re
import select
import shlex
import shutil
import subprocess
import tempfile
import time
import tty
import unittest

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PARLOTEX = os.path.abspath(os.path.join(BUILD, "parlotex"))
WAIT_SECONDS = 15
# After the run the pane's shell keeps the terminal's settings for a look, and stays.
AFTER_RUN = "stty -g > stty.after; exec cat"


class Pane:
    """One tmux server with one window running `command` in `folder`."""

    count = 0

    def __init__(self, command, folder, width=100, height=30):
        Pane.count += 1
        # The server's socket lies in the test's own folder, which goes with the test.
        self.socket = os.path.join(folder, f".tmux-{os.getpid()}-{Pane.count}")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "-c", folder, "-s", "main", command)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, *arguments], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)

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

    def wait_for(self, test, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            screen = self.screen()
            if test(screen):
                return screen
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
        values = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
                  "TERM": "screen", "SHELL": "/bin/sh", "PS1": "$ ",
                  "XDG_RUNTIME_DIR": self.runtime, **settings}
        return "env -i " + " ".join(f"{k}={shlex.quote(v)}" for k, v in values.items())

    def start(self, *program, width=None, before="", **settings):
        """The pane's shell runs `before`, then parlotex RUN `program`, then reports its
        exit code and waits."""
        command = (f"{before} {self.environment(**settings)} {PARLOTEX} RUN "
                   f"{' '.join(shlex.quote(word) for word in program)}; "
                   f"echo \"EXIT $?\"; {AFTER_RUN}")
        pane = Pane(f"sh -c {shlex.quote(command)}", self.work, width or self.width, self.height)
        self.panes.append(pane)
        return pane

    def start_shell(self, width=None, **settings):
        """The hosted shell at its prompt, the installer's messages cleared away."""
        pane = self.start("sh", width=width, **settings)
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

        pane.keys("F9")
        pane.text("hello from tmux")
        pane.keys("Up", "Home", "Home")  # the name row, the READ field, the WRITE field
        pane.text("NOTES.txt")
        pane.wait_for(lambda s: "═Write═NOTES.txt" in s, "the name in the WRITE field")
        with open(os.path.join(self.work, "notes.txt"), "wb") as notes:
            notes.write(b"first line\r\n")
        pane.keys("M-w")  # appended to the existing notes.txt, found without case
        self.assertEqual(wait_for_file(os.path.join(self.work, "notes.txt"),
                                       b"first line\r\nhello from tmux\r\n"),
                         b"first line\r\nhello from tmux\r\n")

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
        self.assertEqual(wait_for_file(written, b"written where the shell is\r\n"),
                         b"written where the shell is\r\n")
        pane.keys("Escape")

    def test_a_narrow_window_declines_the_menu_and_consumes_the_hot_key(self):
        pane = self.start_shell(width=60)
        pane.keys("M-m")
        pane.line("echo after")
        screen = pane.wait_for_text("after\n$")
        self.assertTrue(screen.startswith("$ echo after\nafter\n"), screen)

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
        pane.wait_for_text("EXIT 0")
        self.assertEqual(contents(os.path.join(self.work, "received")), pasted)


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


class Presence(HostedShell):
    def test_the_presence_socket_is_private_and_named_to_the_child(self):
        pane = self.start_shell()
        pane.line('stat -c "%a %u" "$PARLOTEX_SOCKET"; dirname "$PARLOTEX_SOCKET"')
        screen = pane.wait_for_text(self.runtime)
        self.assertIn(f"600 {os.getuid()}\n", screen)

    def test_a_second_start_in_the_hosted_shell_finds_the_first(self):
        pane = self.start_shell()
        pane.line(f"{PARLOTEX} RUN; echo second $?")
        screen = pane.wait_for_text("second 0")
        self.assertIn("You don't have to do it, PARLOTEX is already in memory", screen)


if __name__ == "__main__":
    unittest.main()
