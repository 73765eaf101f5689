"""Screens and scenarios shared by the DOSBox tests and the virtual-PC tests.

A screen file (tests/screens/NAME.screen) holds a whole 80 x 25 text screen:

    # comment lines
    cursor ROW COLUMN
    |80 characters of row 0, code page 437 shown as UTF-8|
    ... 25 such rows ...
    attributes
    160 hex digits per row, 25 rows

A scenario file (tests/screens/NAME.scenario) is a script of one foreground program's
keyboard session, one command per line:

    foreground NAME     the screen the program shows before its first key read
    read 00|10          the int 16h read function the program uses (default 00)
    keys K ...          keys typed: names (altM, esc, f1, ...), hex key words, "text"
    mode NN             the video mode (hex) the program sets before it shows its screen
    expect NAME         at the next key read, the screen must be NAME
    expect NAME shape SSEE   ... and the cursor shape start line SS, end line EE (hex)
    receives K ...      the keys the program must have received, in order (all of them)
    file NAME SOURCE    before the run, C:\\NAME holds the bytes of tests/screens/files/SOURCE
    after NAME SOURCE   after the run, C:\\NAME must hold exactly the bytes of files/SOURCE
    parlotex WORDS ...  PARLOTEX's command tail (default RUN)
    devices [UNIT ...]  printers, serial ports and the speech device "ST" are there
                        (DEVICES.COM in DOSBox); the units named (P1 P2 S1 S2) are off line
    printed N SOURCE    after the run, printer N received exactly the bytes of files/SOURCE
    sent N SOURCE       ... and serial port N
    spoken SOURCE       the speech device's record is the text of files/SOURCE: a line per
                        event, "open", "ioctl BYTES", "write BYTES", "close", bytes outside
                        20h-7Eh and the backslash written as \\xHH; every event used a
                        handle of PARLOTEX's own process
"""
import os

ROWS, COLUMNS = 25, 80
SCREENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "screens")
FILES = os.path.join(SCREENS, "files")

# Code page 437, with the glyphs of the control bytes, so that every byte has one character.
_LOW = "\u2400☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = [(_LOW[b] if b < 32 else "⌂" if b == 0x7F else bytes([b]).decode("cp437")) for b in range(256)]
FROM_CP437 = {ch: b for b, ch in enumerate(CP437)}


class Screen:
    def __init__(self, chars, attributes, cursor):
        assert len(chars) == ROWS * COLUMNS and len(attributes) == ROWS * COLUMNS
        self.chars, self.attributes, self.cursor = bytes(chars), bytes(attributes), tuple(cursor)

    def __eq__(self, other):
        return (self.chars, self.attributes, self.cursor) == (other.chars, other.attributes, other.cursor)

    def row_text(self, row):
        return "".join(CP437[b] for b in self.chars[row * COLUMNS:(row + 1) * COLUMNS])

    def row_attributes(self, row):
        return self.attributes[row * COLUMNS:(row + 1) * COLUMNS].hex().upper()

    def text(self):
        lines = [f"cursor {self.cursor[0]} {self.cursor[1]}"]
        lines += [f"|{self.row_text(r)}|" for r in range(ROWS)]
        lines.append("attributes")
        lines += [self.row_attributes(r) for r in range(ROWS)]
        return "\n".join(lines) + "\n"

    def cells(self):
        """Video memory: character and attribute of each cell, row by row."""
        return bytes(b for pair in zip(self.chars, self.attributes) for b in pair)

    def differences(self, other):
        """What differs from `other`, row by row, for a failing test's message."""
        lines = []
        if self.cursor != other.cursor:
            lines.append(f"cursor {self.cursor} instead of {other.cursor}")
        for r in range(ROWS):
            if self.row_text(r) != other.row_text(r):
                lines.append(f"row {r:2} |{self.row_text(r)}|\n  expected |{other.row_text(r)}|")
            if self.row_attributes(r) != other.row_attributes(r):
                lines.append(f"row {r:2} attributes {self.row_attributes(r)}\n"
                             f"            expected {other.row_attributes(r)}")
        return "\n".join(lines)


def parse_screen(text):
    lines = [line for line in text.splitlines() if not line.startswith("#")]
    cursor = tuple(int(n) for n in lines[0].split()[1:3])
    rows = [line[1:-1] for line in lines[1:1 + ROWS]]
    if lines[0].split()[0] != "cursor" or lines[1 + ROWS] != "attributes":
        raise ValueError("a screen is: cursor ROW COLUMN, 25 rows, attributes, 25 rows")
    for r, row in enumerate(rows):
        if len(row) != COLUMNS:
            raise ValueError(f"row {r} has {len(row)} characters, not {COLUMNS}")
    chars = bytes(FROM_CP437[ch] for row in rows for ch in row)
    attributes = bytes.fromhex("".join(lines[2 + ROWS:2 + 2 * ROWS]))
    return Screen(chars, attributes, cursor)


def load_screen(name):
    with open(os.path.join(SCREENS, name + ".screen"), encoding="utf-8") as f:
        return parse_screen(f.read())


def cursor_shape_from_dump(data):
    """The cursor shape KEYFEED.COM dumps after the cursor: start line high, end line low."""
    return data[ROWS * COLUMNS * 2 + 2] << 8 | data[ROWS * COLUMNS * 2 + 3]


def video_mode_from_dump(data):
    """The video mode KEYFEED.COM found when it dumped."""
    return data[ROWS * COLUMNS * 2 + 4]


def read_function_from_dump(data):
    """The int 16h function (00h or 10h) of the key read at which KEYFEED.COM dumped."""
    return data[ROWS * COLUMNS * 2 + 6]


def screen_from_dump(data):
    """A screen as KEYFEED.COM dumps it: cells, then cursor row, column and more."""
    cells = data[:ROWS * COLUMNS * 2]
    return Screen(cells[0::2], cells[1::2], (data[ROWS * COLUMNS * 2], data[ROWS * COLUMNS * 2 + 1]))


# Key words as the BIOS delivers them: scan code high, character code low.
NAMED_KEYS = {
    "esc": 0x011B, "enter": 0x1C0D, "tab": 0x0F09, "backspace": 0x0E08,
    "up": 0x4800, "down": 0x5000, "left": 0x4B00, "right": 0x4D00,
    "home": 0x4700, "end": 0x4F00, "pageUp": 0x4900, "pageDown": 0x5100,
    "insert": 0x5200, "delete": 0x5300, "f1": 0x3B00, "f9": 0x4300, "f10": 0x4400,
    "greyUp": 0x48E0,
}
_ALT_SCANS = dict(zip("QWERTYUIOP", range(0x10, 0x1A)))
_ALT_SCANS.update(zip("ASDFGHJKL", range(0x1E, 0x27)))
_ALT_SCANS.update(zip("ZXCVBNM", range(0x2C, 0x33)))
NAMED_KEYS.update({f"alt{letter}": scan << 8 for letter, scan in _ALT_SCANS.items()})

_US_ROWS = [("1234567890-=", 0x02), ("qwertyuiop[]", 0x10), ("asdfghjkl;'`", 0x1E),
            ("\\zxcvbnm,./", 0x2B)]
_US_SHIFTED = [("!@#$%^&*()_+", 0x02), ("QWERTYUIOP{}", 0x10), ('ASDFGHJKL:"~', 0x1E),
               ("|ZXCVBNM<>?", 0x2B)]
US_SCANS = {" ": 0x39}
for keys, first in _US_ROWS + _US_SHIFTED:
    US_SCANS.update({ch: first + i for i, ch in enumerate(keys)})


def character_key(ch):
    code = FROM_CP437[ch]
    return (US_SCANS.get(ch, 0) << 8) | code


def parse_keys(words):
    """Key words from scenario words: names, 4-digit hex, or "quoted text"."""
    keys = []
    for word in words:
        if word.startswith('"'):
            keys += [character_key(ch) for ch in word[1:-1]]
        elif word in NAMED_KEYS:
            keys.append(NAMED_KEYS[word])
        else:
            keys.append(int(word, 16))
    return keys


def _split(line):
    """Splits a scenario line at blanks outside quotes."""
    words, word, quoted = [], "", False
    for ch in line:
        if ch == '"':
            quoted = not quoted
            word += ch
        elif ch == " " and not quoted:
            if word:
                words.append(word)
            word = ""
        else:
            word += ch
    return words + ([word] if word else [])


class Scenario:
    """A parsed scenario: `steps` is a list of ("keys", [words]) and ("expect", name)."""

    def __init__(self, name):
        self.name = name
        self.foreground, self.read_function, self.steps, self.receives = None, 0x00, [], None
        self.files_before, self.files_after = [], []  # (DOS name on C:, source in FILES)
        self.video_mode, self.shapes = None, []  # shapes: one per expect, or None
        self.parlotex_tail = "RUN"
        self.devices, self.off_line = False, []
        self.printed, self.sent, self.spoken = [], [], None  # (unit, source), source
        with open(os.path.join(SCREENS, name + ".scenario"), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                words = _split(line.strip())
                if not words or words[0].startswith("#"):
                    continue
                command, rest = words[0], words[1:]
                if command == "foreground":
                    self.foreground = rest[0]
                elif command == "read":
                    self.read_function = int(rest[0], 16)
                elif command == "keys":
                    self.steps.append(("keys", parse_keys(rest)))
                elif command == "expect":
                    self.steps.append(("expect", rest[0]))
                    self.shapes.append(int(rest[2], 16) if rest[1:2] == ["shape"] else None)
                elif command == "mode":
                    self.video_mode = int(rest[0], 16)
                elif command == "receives":
                    self.receives = parse_keys(rest)
                elif command == "file":
                    self.files_before.append((rest[0], rest[1]))
                elif command == "after":
                    self.files_after.append((rest[0], rest[1]))
                elif command == "parlotex":
                    self.parlotex_tail = " ".join(rest)
                elif command == "devices":
                    self.devices, self.off_line = True, rest
                elif command == "printed":
                    self.printed.append((int(rest[0]), rest[1]))
                elif command == "sent":
                    self.sent.append((int(rest[0]), rest[1]))
                elif command == "spoken":
                    self.spoken = rest[0]
                else:
                    raise ValueError(f"{name}.scenario:{number}: unknown command {command}")


_SPEECH_KINDS = {ord("O"): "open", ord("I"): "ioctl", ord("W"): "write", ord("C"): "close"}


def speech_events(log):
    """DEVICES.COM's speech records (a kind letter, the process, a 16-bit count, the
    bytes) as (kind, process, bytes)."""
    events, at = [], 0
    while at < len(log):
        kind = _SPEECH_KINDS[log[at]]
        process, count = log[at + 1] | log[at + 2] << 8, log[at + 3] | log[at + 4] << 8
        events.append((kind, process, log[at + 5:at + 5 + count]))
        at += 5 + count
    return events


def speech_record(log):
    """The speech records as the text of a `spoken` file."""
    lines = []
    for kind, _, data in speech_events(log):
        text = "".join(chr(b) if 0x20 <= b <= 0x7E and b != 0x5C else f"\\x{b:02X}" for b in data)
        lines.append(kind + (" " + text if kind in ("ioctl", "write") else ""))
    return "".join(line + "\n" for line in lines)


def file_bytes(source):
    with open(os.path.join(FILES, source), "rb") as f:
        return f.read()


def scenarios():
    return sorted(f[:-len(".scenario")] for f in os.listdir(SCREENS) if f.endswith(".scenario"))
