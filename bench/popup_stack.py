"""How deep the pop-up goes into its PopupStack and the hooks into their hook stacks,
measured in the real PARLOTEX.COM in DOSBox.

Until PARLOTEX goes resident the PopupStack holds the install banner (then zeros), and
nothing else writes there but the pop-up's stack, which grows down from its top. After a
session of pop-ups through the deep paths (menu keys read through the keyboard hook on
the pop-up stack, paging, a missing file read that beeps, a file read, a file write, a
refused write, stamps, the printer, the speech device, TALK mode and its keys),
STACKDMP.COM copies the resident PopupStack out through the presence query, and the
lowest byte that no longer holds what the image started with is the high-water mark.
DEVICES.COM stands in for the printers, serial ports and the speech device. The hook stacks (one per hooked vector)
are filled with the guard pattern A5h 5Ah at start-up; their lowest word is the guard,
which must still hold the pattern, and the lowest byte that does not is their mark.

    python3 bench/popup_stack.py [--runs N] [--budget BYTES] [--paths]

Exits 1 when the margin left below a high-water mark is under the budget (default 100
bytes: the share of BIOS and hardware interrupt handlers that may land on the stack), or
when a hook stack's guard word was overwritten.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))

import dosbox  # noqa: E402
import feeder  # noqa: E402
import screens  # noqa: E402

POPUP_STACK_SIZE = 767
BANNER_SIZE = 707  # the banner text and its "$"; zeros after it
IMAGE_ORIGIN = 0x100  # PARLOTEX.COM's first byte lies at 100h of its segment
HOOK_STACK_FILL = b"\xA5\x5A"  # the start-up's fill, little-endian 5AA5h
HOOK_STACKS = [("int 16h", "keyboardHookStack", "keyboardHookStackEnd"),
               ("int 11h", "equipmentHookStack", "equipmentHookStackEnd")]


def hook_stacks_in_image():
    """The hook stacks: name, start and size, from the start of the first one."""
    stacks = []
    for name, start, end in HOOK_STACKS:
        first, last = dosbox.symbol("PARLOTEX.COM", start)[0], dosbox.symbol("PARLOTEX.COM", end)[0]
        stacks.append((name, first, last - first))
    return stacks


def hook_stack_use(stacks, dump):
    """Per hook stack: its name, size, bytes used and whether its guard word holds."""
    first = stacks[0][1]
    report = []
    for name, start, size in stacks:
        data = dump[start - first:start - first + size]
        mark = next((i for i in range(size) if data[i] != HOOK_STACK_FILL[i % 2]), size)
        report.append((name, size, size - mark, data[:2] == HOOK_STACK_FILL))
    return report


def popup_stack_in_image():
    """The PopupStack's offset from the resident header (= in the .COM file) and the bytes
    it starts with. It is the last member of residentState; the banner proves it."""
    image_path = dosbox.built("PARLOTEX.COM")
    with open(image_path, "rb") as f:
        image = f.read()
    address, size = dosbox.symbol("PARLOTEX.COM", "residentState")
    at = address + size - POPUP_STACK_SIZE - IMAGE_ORIGIN
    start = image[at:at + POPUP_STACK_SIZE]
    if not (start[:1] == b"\xC9" and start[BANNER_SIZE - 1:BANNER_SIZE] == b"$"
            and start[BANNER_SIZE:] == bytes(POPUP_STACK_SIZE - BANNER_SIZE)):
        raise AssertionError(f"no banner at the end of residentState (offset {at:04X}h)")
    return at, start


def keys(*words):
    return screens.parse_keys(words)


# The session: what each pop-up does, and the keys the foreground program gets between.
SESSION = [
    # Open, type, page through the help text, clear it, page again.
    ("keys", keys("altM", '"Hello, DOS"', "enter", '"two"', "backspace", "insert", '"x"',
                  "insert", "pageDown", "pageDown", "pageUp", "down", "down", "down", "up",
                  "up", "up", "up", "f9", "pageUp", "pageDown")),
    # Alt-R on a file that is not there: the error and its beep.
    ("keys", keys("up", "home", '"nofile.txt"', "altR")),
    ("expect", "No such file"),
    # Alt-R on READ.TXT, three times: first section, the rest, the start again. (Alt-R
    # leaves the cursor on the text rows.)
    ("keys", keys("up", "home", "delete", "delete", "delete", "delete", "delete", "delete",
                  "delete", "delete", "delete", "delete", '"read.txt"', "altR", "pageDown",
                  "altR")),
    ("expect", "End of file."),
    ("keys", keys("altR")),
    ("expect", "Line 01 of READ.TXT"),
    # Alt-W to OUT.TXT twice, then a WRITE field that starts blank: refused, beeps.
    ("keys", keys("up", "home", "home", '"out.txt"', "altW", "altW")),
    ("expect", "Write\xCDout.txt"),
    ("keys", keys("home", '" "', "altW")),
    ("expect", "Write\xCD out.txt"),
    # Stamps, the printer, a line sent, Alt-C closing the READ file; then Esc.
    ("keys", keys("down", "altD", "altT", "home", "altP", "altL", "altC", "esc", '"a"')),
    # A second pop-up: the hot key is an ordinary key in the menu, F10 enters TALK mode,
    # whose four keys speak (the screen key every row), then "b" reaches the program and
    # the hot key opens the menu again, closing and reopening the device; Esc.
    ("keys", keys("altM", "altM", "f10", "altL", "altA", "altB", "altS", '"b"', "altM", "esc",
                  '"c"', "enter")),
]
RECEIVED = keys('"a"', '"b"', '"c"', "enter")

# Each deep path alone, from an open menu, for telling which one sets the mark.
PATHS = {
    "open, type, Esc": keys('"Hello"', "enter", '"two"', "backspace"),
    "paging": keys("pageDown", "pageDown", "pageUp", "down", "down", "down", "up", "up", "up", "up"),
    "Alt-R, missing file (beeps)": keys("up", "home", '"nofile.txt"', "altR"),
    "Alt-R, existing file": keys("up", "home", '"read.txt"', "altR", "altR", "altR"),
    "Alt-W, blank name refused": keys("up", "home", "home", '" "', "altW"),
    "Alt-W": keys("up", "home", "home", '"out.txt"', "altW", "altW"),
    "stamps, printer, line": keys("altD", "altT", "altP", "altL"),
    "st, Alt-L, F10, TALK keys": keys("up", "home", "home", '"st"', "down", "altL", "f10", "altL",
                                      "altS", "altM"),
}


def check_session_ran(drive, expected_texts):
    """The measurement only counts if the pop-ups did what the session asks."""
    for number, text in enumerate(expected_texts, 1):
        dump = drive.read(f"SCREEN{number:02d}.BIN") if drive.exists(f"SCREEN{number:02d}.BIN") else b""
        if text.encode("latin-1") not in dump[0:4000:2]:
            raise AssertionError(f"screen {number} does not show {text!r}")
    received = feeder.received_keys(drive)
    if received != RECEIVED:
        raise AssertionError(f"the foreground program received {received}, not {RECEIVED}")
    if not drive.exists("OUT.TXT"):
        raise AssertionError("Alt-W did not write OUT.TXT")


def measure_once(stack_offset, session=None, hook_stacks=None):
    """The PopupStack's bytes after one session: the whole SESSION, checked, or the given
    keys in one pop-up; with hook_stacks, also the bytes of the hook stacks."""
    drive = dosbox.Drive()
    try:
        for program in ("KEYFEED.COM", "DEVICES.COM", "PARLOTEX.COM", "FOREGRND.COM",
                        "STACKDMP.COM"):
            drive.add(dosbox.built(program))
        if session is None:
            script, expected_texts = feeder.feeder_script(SESSION)
        else:
            words = keys("altM") + session + keys("esc", "enter", "0000")
            script, expected_texts = feeder.words_file(words), []
        drive.write("KEYS.BIN", script)
        drive.write("SCREEN.BIN", feeder.foreground_file("foreground"))
        drive.write("READ.TXT", screens.file_bytes("read.txt"))
        hook_dump = []
        if hook_stacks:
            first = hook_stacks[0][1]
            size = hook_stacks[-1][1] + hook_stacks[-1][2] - first
            hook_dump = ["copy STACK.BIN POPUP.BIN > NUL",
                         f"STACKDMP.COM {first - IMAGE_ORIGIN:X} {size:X}",
                         "copy STACK.BIN HOOKS.BIN > NUL", "copy POPUP.BIN STACK.BIN > NUL"]
        drive.run(["KEYFEED.COM", "DEVICES.COM", "PARLOTEX.COM RUN", "FOREGRND.COM",
                   f"STACKDMP.COM {stack_offset:X} {POPUP_STACK_SIZE:X}",
                   *dosbox.exit_code_lines("DUMPCODE.TXT"), *hook_dump], timeout=120)
        if session is None:
            check_session_ran(drive, expected_texts)
        if not drive.exists("STACK.BIN"):
            code = drive.read("DUMPCODE.TXT").decode() if drive.exists("DUMPCODE.TXT") else "?"
            raise AssertionError(f"STACKDMP.COM wrote no STACK.BIN (exit code {code.strip()})")
        if hook_stacks:
            return drive.read("STACK.BIN"), drive.read("HOOKS.BIN")
        return drive.read("STACK.BIN")
    finally:
        drive.remove()


def high_water(start, after):
    """Index of the lowest byte that changed, or None when none did."""
    for index in range(POPUP_STACK_SIZE):
        if after[index] != start[index]:
            return index
    return None


def used_bytes(start, after):
    mark = high_water(start, after)
    if mark is None:
        raise AssertionError("the PopupStack is untouched: no pop-up ran on it")
    return POPUP_STACK_SIZE - mark


def print_paths(offset, start):
    for name, path_keys in PATHS.items():
        print(f"  {name:30} {used_bytes(start, measure_once(offset, path_keys)):4} bytes")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="DOSBox sessions (deepest counts)")
    parser.add_argument("--budget", type=int, default=100, help="least margin in bytes")
    parser.add_argument("--paths", action="store_true", help="also measure each path alone")
    args = parser.parse_args()

    offset, start = popup_stack_in_image()
    stacks = hook_stacks_in_image()
    used, hooks = 0, {}
    for _ in range(args.runs):
        popup, hook_bytes = measure_once(offset, hook_stacks=stacks)
        used = max(used, used_bytes(start, popup))
        for name, size, hook_used, guard in hook_stack_use(stacks, hook_bytes):
            before = hooks.get(name, (size, 0, True))
            hooks[name] = (size, max(before[1], hook_used), before[2] and guard)
    lowest = POPUP_STACK_SIZE - used
    print(f"PopupStack at {offset:04X}h of the resident segment, {POPUP_STACK_SIZE} bytes")
    print(f"deepest use in {args.runs} session(s): {used} bytes; margin left: {lowest} bytes "
          f"(budget {args.budget})")
    failed = False
    for name, (size, hook_used, guard) in hooks.items():
        print(f"{name} hook stack, {size} bytes: deepest use {hook_used} bytes; margin left: "
              f"{size - hook_used} bytes; guard word {'intact' if guard else 'OVERWRITTEN'}")
        failed |= not guard or size - hook_used < args.budget
    if args.paths or lowest < args.budget:
        print_paths(offset, start)
    if lowest == 0:
        print("OVERFLOW: the lowest byte changed; the stack may reach below the PopupStack")
        return 1
    if lowest < args.budget:
        print("FAIL: the margin is below the budget")
        return 1
    if failed:
        print("FAIL: a hook stack's margin is below the budget or its guard word is overwritten")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
