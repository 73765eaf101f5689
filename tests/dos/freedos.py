"""A real BIOS and a real DOS kernel: QEMU (SeaBIOS, an emulated 8042 keyboard controller)
booting a copy of the FreeDOS floppy, with PARLOTEX.COM and the test programs on it.

Each Machine is one QEMU of its own: a copy of the boot floppy in a fresh folder, an
AUTOEXEC.BAT of the test's lines, and a monitor on a Unix socket. Keys go in as scan
codes through the monitor's `sendkey`, so they pass through the keyboard interrupt, the
BIOS buffer and int 16h as on a real PC; the screen is read from B800:0000 and the cursor
from the BIOS data area. Every wait is for a screen state, bounded by a timeout; a test
that times out gets the screen in its message. Files go onto the floppy copy before QEMU
starts and are read back once it has ended: DOS keeps the disk's tables in its buffers.
Device drivers named by the test are loaded by DEVICE= lines added to the copy's
CONFIG.SYS; what the machine sends to COM1 and LPT1 goes to files of its own folder.
"""
import ctypes
import hashlib
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import screens

HERE = os.path.dirname(os.path.abspath(__file__))
FLOPPY = os.environ.get("PARLOTEX_FREEDOS_IMAGE",
                        os.path.join(HERE, "..", "..", "..", "shared", "freedos", "FREEDOS.IMG"))
FLOPPY_SHA256 = "2546c15c6cba5814f7a318b1ef4e24158504d73dd24ba6eb6133ffe87686a056"
PROMPT = "A:\\>"
KEY_HOLD_MS = 20  # how long sendkey holds a key down
_PR_SET_PDEATHSIG = 1

# sendkey names of the scenario key words' scan codes (the grey keys take their E0h name).
_SCAN_NAMES = {0x01: "esc", 0x1C: "ret", 0x0F: "tab", 0x0E: "backspace", 0x39: "spc",
               0x48: "kp_8", 0x50: "kp_2", 0x4B: "kp_4", 0x4D: "kp_6", 0x47: "kp_7",
               0x4F: "kp_1", 0x49: "kp_9", 0x51: "kp_3", 0x52: "kp_0", 0x53: "kp_decimal"}
_GREY_NAMES = {0x48: "up", 0x50: "down", 0x4B: "left", 0x4D: "right", 0x47: "home",
               0x4F: "end", 0x49: "pgup", 0x51: "pgdn", 0x52: "insert", 0x53: "delete"}
_SCAN_NAMES.update({0x3B + n: f"f{n + 1}" for n in range(10)})
GREY_TO_KEYPAD = {grey: _SCAN_NAMES[scan] for scan, grey in _GREY_NAMES.items()}
_CHARACTER_NAMES = {"-": "minus", "=": "equal", "[": "bracket_left", "]": "bracket_right",
                    ";": "semicolon", "'": "apostrophe", "`": "grave_accent", "\\": "backslash",
                    ",": "comma", ".": "dot", "/": "slash"}
_ALT_LETTERS = {scan: letter.lower() for letter, scan in screens._ALT_SCANS.items()}
_SHIFTED = dict(zip('!@#$%^&*()_+{}:"~|<>?', "1234567890-=[];'`\\,./"))


def _die_with_parent():
    """In QEMU's process before it starts: end it when the test that started it ends, even
    when the test is killed and cannot clean up."""
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class MachineTimeout(AssertionError):
    pass


def floppy_image():
    """The FreeDOS boot floppy, checked; a clear error when it is missing or changed."""
    if not os.path.exists(FLOPPY):
        raise FileNotFoundError(f"the FreeDOS boot floppy is missing: {os.path.abspath(FLOPPY)} "
                                "(it lies beside the clone, in shared/freedos/)")
    with open(FLOPPY, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    if digest != FLOPPY_SHA256:
        raise ValueError(f"{FLOPPY} is not the FreeDOS floppy the tests know (SHA-256 {digest})")
    return FLOPPY


def key_name(word):
    """The sendkey name of a scenario key word (scan code high, character low)."""
    scan, char = word >> 8, word & 0xFF
    if char == 0xE0 and scan in _GREY_NAMES:
        return _GREY_NAMES[scan]
    if char == 0 and scan in _ALT_LETTERS:
        return f"alt-{_ALT_LETTERS[scan]}"
    if scan in _SCAN_NAMES and not 0x20 < char < 0x7F:
        return _SCAN_NAMES[scan]
    return character_name(chr(char))


def character_name(ch):
    """The sendkey name of a printable ASCII character (KeyError for any other)."""
    if not " " <= ch <= "~":
        raise KeyError(ch)
    if ch == " ":
        return "spc"
    if ch in _SHIFTED:
        return "shift-" + character_name(_SHIFTED[ch])
    if ch.isalpha() and ch.isupper():
        return "shift-" + ch.lower()
    if ch.isalnum():
        return ch
    return _CHARACTER_NAMES[ch]


def text_keys(text):
    """sendkey names for typing text, "\\r" as Enter."""
    return ["ret" if ch == "\r" else character_name(ch) for ch in text]


def mtools(*arguments):
    subprocess.run(arguments, check=True, capture_output=True,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1"))


class Machine:
    """One QEMU running FreeDOS from a floppy copy of its own (A:), and a B: drive: empty
    when `second_floppy` is None, else the image file given."""

    def __init__(self, files=(), autoexec=(), second_floppy=None, memory_mb=4, drivers=()):
        self.folder = tempfile.mkdtemp(prefix="parlotex-freedos-")
        self.image = os.path.join(self.folder, "A.IMG")
        shutil.copy(floppy_image(), self.image)
        os.chmod(self.image, 0o644)
        for source, name in files:
            self.put(name, source=source)
        self.write("AUTOEXEC.BAT", ("\r\n".join(["@ECHO OFF", *autoexec]) + "\r\n").encode("latin-1"))
        if drivers:
            config = read_file(self.image, "CONFIG.SYS").rstrip(b"\r\n\x1a") + b"\r\n"
            self.write("CONFIG.SYS", config + b"".join(b"DEVICE=A:\\" + name.encode() + b"\r\n"
                                                       for name in drivers))
        # What the machine's first serial and parallel ports send, in files of its own.
        self.ports = {"COM1": os.path.join(self.folder, "COM1.OUT"),
                      "LPT1": os.path.join(self.folder, "LPT1.OUT")}
        self.socket_path = os.path.join(self.folder, "monitor")
        drives = ["-drive", f"if=floppy,index=0,format=raw,file={self.image}"]
        if second_floppy:
            drives += ["-drive", f"if=floppy,index=1,format=raw,file={second_floppy}"]
        else:
            drives += ["-drive", "if=floppy,index=1"]
        self.process = None
        self.monitor = None
        self._command = ["qemu-system-i386", "-display", "none", "-cpu", "486", "-m", str(memory_mb),
                         *drives, "-boot", "a", "-no-reboot", "-net", "none",
                         "-serial", f"file:{self.ports['COM1']}", "-parallel", f"file:{self.ports['LPT1']}",
                         "-monitor", f"unix:{self.socket_path},server,nowait"]

    # The floppy copy, while QEMU is not running.
    def put(self, name, source=None, data=None):
        if data is not None:
            source = os.path.join(self.folder, "put.tmp")
            with open(source, "wb") as f:
                f.write(data)
        mtools("mcopy", "-o", "-i", self.image, source, f"::{name}")

    def write(self, name, data):
        self.put(name, data=data)

    def read(self, name):
        if not self.exists(name):
            raise FileNotFoundError(f"{name} was not written on the floppy")
        return read_file(self.image, name)

    def port_output(self, port):
        """The bytes the machine has sent to "COM1" or "LPT1" so far."""
        if not os.path.exists(self.ports[port]):
            return b""
        with open(self.ports[port], "rb") as f:
            return f.read()

    def exists(self, name):
        listing = subprocess.run(["mdir", "-b", "-i", self.image, "::"], capture_output=True,
                                 text=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
        return any(line.rsplit("/", 1)[-1].upper() == name.upper() for line in listing.splitlines())

    # The machine.
    def start(self, timeout=15):
        """Boots and waits for the monitor; returns once QEMU answers."""
        self.process = subprocess.Popen(self._command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True, preexec_fn=_die_with_parent)
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.monitor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.monitor.connect(self.socket_path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.monitor.close()
                self.monitor = None
                if self.process.poll() is not None:
                    raise RuntimeError("QEMU ended at once: " + self.process.stdout.read().decode())
                if time.monotonic() > deadline:
                    raise MachineTimeout("QEMU's monitor did not open")
                time.sleep(0.02)  # QEMU opens its socket moments after it starts
        self.monitor.settimeout(timeout)
        self._buffer = b""
        self._answer()  # the monitor's greeting and prompt
        return self

    def _answer(self):
        while not self._buffer.endswith(b"(qemu) "):
            chunk = self.monitor.recv(65536)
            if not chunk:
                raise RuntimeError("QEMU's monitor closed")
            self._buffer += chunk
        answer, self._buffer = self._buffer, b""
        return answer.decode("latin-1")

    def command(self, line):
        self.monitor.sendall(line.encode() + b"\n")
        answer = self._answer()
        # The monitor echoes the line (with terminal escapes) before its answer.
        return answer.split("\r\n", 1)[1] if "\r\n" in answer else ""

    def keys(self, *names, timeout=15):
        """Types keys one at a time: each is sent once the one before it has gone into the
        BIOS keyboard buffer and been read from it (Ctrl-Break as the key word 0000h)."""
        for name in names:
            before = self._buffer_tail()
            self.command(f"sendkey {name} {KEY_HOLD_MS}")
            self._wait_memory(lambda: self._buffer_tail() != before, f"key {name} typed", timeout)
            self._wait_memory(lambda: self._buffer_empty(), f"key {name} read", timeout)

    def _buffer_tail(self):
        return self.memory(0x41C, 2)

    def _buffer_empty(self):
        head_and_tail = self.memory(0x41A, 4)
        return head_and_tail[:2] == head_and_tail[2:]

    def _wait_memory(self, check, what, timeout):
        deadline = time.monotonic() + timeout
        while not check():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise MachineTimeout(f"no {what} within {timeout} s; screen:\n{shown_rows(self.screen())}")
            time.sleep(0.005)  # a polling interval, not a wait for the machine

    def type(self, text):
        self.keys(*text_keys(text))

    def memory(self, address, count):
        """`count` bytes of physical memory from `address` (count even)."""
        words = []
        for line in self.command(f"xp /{count // 2}hx {address:#x}").splitlines():
            if ":" in line:
                words += [int(w, 16) for w in re.findall(r"0x([0-9a-f]{4})", line.split(":", 1)[1])]
        return b"".join(w.to_bytes(2, "little") for w in words)

    def screen(self):
        """Page 0 of the text screen (at B000:0000 in the monochrome mode 7) and its cursor;
        a 40-column screen's rows are filled up to 80 columns with blanks."""
        mode, columns = self.memory(0x449, 2)[0], self.memory(0x44A, 2)[0]
        columns = 40 if columns == 40 else screens.COLUMNS
        cells = self.memory(0xB0000 if mode == 7 else 0xB8000, screens.ROWS * columns * 2)
        if columns == 40:
            cells = b"".join(cells[r * 80:(r + 1) * 80] + b" \x07" * 40 for r in range(screens.ROWS))
        column, row = self.memory(0x450, 2)
        return screens.Screen(cells[0::2], cells[1::2], (row, column))

    def cursor_shape(self):
        """The cursor's start line (high byte) and end line (low), as the BIOS keeps them."""
        end, start = self.memory(0x460, 2)
        return start << 8 | end

    def wait_for(self, check, what, timeout=15):
        """Waits until check(screen) is true and returns that screen."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.screen()
            if check(shown):
                return shown
            if self.process.poll() is not None:
                raise MachineTimeout(f"QEMU ended while waiting for {what}; screen:\n{shown_rows(shown)}")
            if time.monotonic() > deadline:
                raise MachineTimeout(f"no {what} within {timeout} s; screen:\n{shown_rows(shown)}")
            time.sleep(0.05)  # a polling interval, not a wait for the machine

    def wait_text(self, text, timeout=15):
        return self.wait_for(lambda s: text in screen_text(s), repr(text), timeout)

    def wait_prompt(self, timeout=15):
        """Waits for the cursor to stand right after a prompt "A:\\>" and returns the screen."""
        def at_prompt(s):
            row, column = s.cursor
            return column >= len(PROMPT) and s.row_text(row)[column - len(PROMPT):column] == PROMPT
        return self.wait_for(at_prompt, "DOS prompt", timeout)

    def run(self, line, timeout=15):
        """Types a command line at the prompt and waits for the next prompt."""
        self.type(line + "\r")
        return self.wait_prompt(timeout)

    def stop(self):
        """Ends QEMU (files written and closed by DOS are then on the floppy copy)."""
        if self.monitor:
            try:
                self.monitor.sendall(b"quit\n")
                while self.monitor.recv(65536):  # QEMU closes the monitor as it ends
                    pass
            except OSError:
                pass
            self.monitor.close()
            self.monitor = None
        if self.process:
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process = None

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def shown_rows(screen):
    """The screen's characters and cursor, for a failing test's message."""
    rows = [f"|{screen.row_text(r)}|" for r in range(screens.ROWS)]
    return "\n".join([f"cursor {screen.cursor[0]} {screen.cursor[1]}", *rows])


def screen_text(screen):
    return "\n".join(screen.row_text(r) for r in range(screens.ROWS))


def read_file(image, name):
    """A file of a floppy image that no machine is running from."""
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "file")
        mtools("mcopy", "-n", "-i", image, f"::{name}", target)
        with open(target, "rb") as f:
            return f.read()


def full_floppy(folder, files):
    """A 360 KB FAT12 floppy image holding `files` (name: bytes), its free space then taken
    by one more file: B: for the disk-full cases. Returns its path."""
    path = os.path.join(folder, "FULL.IMG")
    mtools("mformat", "-C", "-i", path, "-f", "360", "::")
    for name, data in [*files.items(), ("FILLER.BIN", None)]:
        source = os.path.join(folder, "file.tmp")
        with open(source, "wb") as f:
            f.write(data if data is not None else b"\xF6" * free_bytes(path))
        mtools("mcopy", "-i", path, source, f"::{name}")
    if free_bytes(path) != 0:
        raise AssertionError(f"{path} still has {free_bytes(path)} bytes free")
    return path


def free_bytes(image):
    listing = subprocess.run(["mdir", "-i", image, "::"], capture_output=True, text=True, check=True,
                             env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
    return int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))
