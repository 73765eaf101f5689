"""How deep the pop-up goes into its PopupStack, measured in the real PARLOTEX.COM in DOSBox.

Until PARLOTEX goes resident the PopupStack holds the install banner (then zeros), and
nothing else writes there but the pop-up's stack, which grows down from its top. After a
session of pop-ups through the deep paths (menu keys read through the keyboard hook on
the pop-up stack, paging, a missing file read that beeps, a file read, a file write, a
refused write, stamps, the printer, the speech device, TALK mode and its keys),
STACKDMP.COM copies the resident PopupStack out through the presence query, and the
lowest byte that no longer holds what the image started with is the high-water mark.
DEVICES.COM stands in for the printers, serial ports and the speech device.

TALK mode runs on the first of the keyboard hook's own stacks (hook_entry.S), zeros until
then; its high-water mark is measured the same way, against the same budget.

    python3 bench/popup_stack.py [--runs N] [--budget BYTES] [--talk-budget BYTES] [--paths]

Exits 1 when a margin left below a high-water mark is under its budget (default 100 bytes
for the PopupStack and 256 for the hook stack: the share of BIOS and hardware interrupt
handlers that may land on the stack).
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))

import dosbox  # noqa: E402
import feeder  # noqa: E402
import screens  # noqa: E402

POPUP_STACK_SIZE = 767
BANNER_SIZE = 707  # the banner text and its "$"; zeros after it
IMAGE_ORIGIN = 0x100  # PARLOTEX.COM's first byte lies at 100h of its segment
HOOK_STACK_SIZE = 512  # each of the hook stacks of hook_entry.S; the first is TALK mode's


def symbol(elf, name):
    """Address and size of a symbol of the linked image."""
    out = subprocess.run(["nm", "-S", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[3] == name:
            return int(fields[0], 16), int(fields[1], 16)
    raise LookupError(f"{name} is not in {elf}")


def local_symbol(elf, name):
    """Address of a symbol without a size (an assembly label)."""
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise LookupError(f"{name} is not in {elf}")


def hook_stack_in_image():
    """The first hook stack's offset from the resident header; it starts as zeros."""
    return local_symbol(dosbox.built("PARLOTEX.COM") + ".elf", "hookStacks") - IMAGE_ORIGIN


def popup_stack_in_image():
    """The PopupStack's offset from the resident header (= in the .COM file) and the bytes
    it starts with. It is the last member of residentState; the banner proves it."""
    image_path = dosbox.built("PARLOTEX.COM")
    with open(image_path, "rb") as f:
        image = f.read()
    address, size = symbol(image_path + ".elf", "residentState")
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


def measure_once(stack_offset, session=None):
    """The PopupStack's bytes and the first hook stack's after one session: the whole
    SESSION, checked, or the given keys in one pop-up."""
    drive = dosbox.Drive()
    hook_offset = hook_stack_in_image()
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
        drive.run(["KEYFEED.COM", "DEVICES.COM", "PARLOTEX.COM RUN", "FOREGRND.COM",
                   f"STACKDMP.COM {hook_offset:X} {HOOK_STACK_SIZE:X}",
                   "REN STACK.BIN HOOK.BIN",
                   f"STACKDMP.COM {stack_offset:X} {POPUP_STACK_SIZE:X}",
                   *dosbox.exit_code_lines("DUMPCODE.TXT")], timeout=120)
        if session is None:
            check_session_ran(drive, expected_texts)
        if not drive.exists("STACK.BIN"):
            code = drive.read("DUMPCODE.TXT").decode() if drive.exists("DUMPCODE.TXT") else "?"
            raise AssertionError(f"STACKDMP.COM wrote no STACK.BIN (exit code {code.strip()})")
        return drive.read("STACK.BIN"), drive.read("HOOK.BIN")
    finally:
        drive.remove()


def high_water(start, after):
    """Index of the lowest byte that changed, or None when none did."""
    for index in range(POPUP_STACK_SIZE):
        if after[index] != start[index]:
            return index
    return None


def used_bytes(start, after, what="the PopupStack"):
    mark = high_water(start, after)
    if mark is None:
        raise AssertionError(f"{what} is untouched: nothing ran on it")
    return len(start) - mark


def used_both(start, dumps):
    popup, hook = dumps
    return used_bytes(start, popup), used_bytes(bytes(HOOK_STACK_SIZE), hook, "the hook stack")


def print_paths(offset, start):
    print(f"  {'':30} PopupStack  hook stack")
    for name, path_keys in PATHS.items():
        popup, hook = used_both(start, measure_once(offset, path_keys))
        print(f"  {name:30} {popup:4} bytes  {hook:4} bytes")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="DOSBox sessions (deepest counts)")
    parser.add_argument("--budget", type=int, default=100, help="least PopupStack margin in bytes")
    parser.add_argument("--talk-budget", type=int, default=256,
                        help="least margin of the hook stack TALK mode runs on, in bytes")
    parser.add_argument("--paths", action="store_true", help="also measure each path alone")
    args = parser.parse_args()

    offset, start = popup_stack_in_image()
    runs = [used_both(start, measure_once(offset)) for _ in range(args.runs)]
    used = max(popup for popup, _ in runs)
    hook_used = max(hook for _, hook in runs)
    lowest = POPUP_STACK_SIZE - used
    hook_lowest = HOOK_STACK_SIZE - hook_used
    print(f"PopupStack at {offset:04X}h of the resident segment, {POPUP_STACK_SIZE} bytes")
    print(f"deepest use in {args.runs} session(s): {used} bytes; margin left: {lowest} bytes "
          f"(budget {args.budget})")
    print(f"hook stack (TALK mode) at {hook_stack_in_image():04X}h, {HOOK_STACK_SIZE} bytes: "
          f"deepest use {hook_used} bytes; margin left: {hook_lowest} bytes "
          f"(budget {args.talk_budget})")
    if args.paths or lowest < args.budget or hook_lowest < args.talk_budget:
        print_paths(offset, start)
    if lowest == 0 or hook_lowest == 0:
        print("OVERFLOW: the lowest byte changed; the stack may reach below its area")
        return 1
    if lowest < args.budget or hook_lowest < args.talk_budget:
        print("FAIL: a margin is below its budget")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
