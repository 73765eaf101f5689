"""How deep the pop-up and the hooks go into their stacks, measured in the real
PARLOTEX.COM in DOSBox.

The keyboard hook's stub moves a foreign entry onto the PopupStack, where the pop-up and
TALK mode carry on below the hook's frame; the equipment hook has a stack of its own. The
installer fills both with the guard pattern A5h 5Ah when it hooks their vectors (the
PopupStack's bytes held the install banner until then). After a session of pop-ups
through the deep paths (menu keys read through the keyboard hook on the pop-up stack,
paging, a missing file read that beeps, a file read, a file write, a refused write,
stamps, the printer, the speech device, TALK mode and its keys), STACKDMP.COM copies each
stack out of the resident copy through the presence query. The lowest byte that no longer
holds the pattern is a stack's high-water mark; its lowest word, the guard, must still
hold it. DEVICES.COM stands in for the printers, serial ports and the speech device.

The session runs four ways: in DOSBox (keys from KEYFEED.COM) and on FreeDOS under QEMU
(keys typed through the emulated keyboard, a real BIOS below), each alone and with
STACKUSE.COM loaded before PARLOTEX, whose int 10h and int 16h handlers take 256 bytes of
their caller's stack, as many video BIOSes and keyboard and mouse drivers do.

    python3 bench/popup_stack.py [--runs N] [--budget BYTES] [--equipment-budget BYTES] [--paths]

Exits 1 when the margin left below a high-water mark is under its budget (default 256
bytes for the PopupStack, 128 for the int 11h hook stack), or when a guard word was
overwritten. The margins are the room left for the BIOS and for hardware interrupt
handlers, which land on whichever stack is in use.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))

import dosbox  # noqa: E402
import feeder  # noqa: E402
import freedos  # noqa: E402
import screens  # noqa: E402

IMAGE_ORIGIN = 0x100  # PARLOTEX.COM's first byte lies at 100h of its segment
STACK_FILL = b"\xA5\x5A"  # the installer's fill, little-endian 5AA5h
POPUP = "PopupStack (and the int 16h hook's entries)"
EQUIPMENT = "int 11h hook stack"
STACKS = [(POPUP, "keyboardHookStack", "keyboardHookStackEnd"),
          (EQUIPMENT, "equipmentHookStack", "equipmentHookStackEnd")]


def stacks_in_image():
    """The stacks: name, start and size."""
    stacks = []
    for name, start, end in STACKS:
        first, last = dosbox.symbol("PARLOTEX.COM", start)[0], dosbox.symbol("PARLOTEX.COM", end)[0]
        stacks.append((name, first, last - first))
    return stacks


def stack_use(size, data):
    """Bytes used of a stack's dump, and whether its guard word holds."""
    mark = next((i for i in range(size) if data[i] != STACK_FILL[i % 2]), size)
    return size - mark, data[:2] == STACK_FILL


def check_popup_stack_placement(stacks):
    """The keyboard hook's stack is the PopupStack, the last member of residentState, as
    the image's banner there proves; its first byte is left out (whole words)."""
    image_path = dosbox.built("PARLOTEX.COM")
    with open(image_path, "rb") as f:
        image = f.read()
    address, size = dosbox.symbol("PARLOTEX.COM", "residentState")
    popup_size = dosbox.symbol("PARLOTEX.COM", "popupStackBytes")[0]
    banner_size = dosbox.symbol("PARLOTEX.COM", "bannerBytes")[0]  # the text and its "$"; zeros after it
    popup = address + size - popup_size
    at = popup - IMAGE_ORIGIN
    start = image[at:at + popup_size]
    if not (start[:1] == b"\xC9" and start[banner_size - 1:banner_size] == b"$"
            and start[banner_size:] == bytes(popup_size - banner_size)):
        raise AssertionError(f"no banner at the end of residentState (offset {at:04X}h)")
    _name, first, stack_size = stacks[0]
    if first + stack_size != popup + popup_size or first - popup > 1:
        raise AssertionError("the keyboard hook's stack is not the PopupStack")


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


def stack_dump_lines(stacks):
    """Batch lines that copy each stack out of the resident copy to STACKn.BIN."""
    lines = []
    for number, (_name, start, size) in enumerate(stacks):
        lines += [f"STACKDMP.COM {start - IMAGE_ORIGIN:X} {size:X}",
                  *dosbox.exit_code_lines(f"DUMPCODE.{number}"),
                  f"copy STACK.BIN STACK{number}.BIN > NUL"]
    return lines


def read_stack_dumps(drive, stacks):
    result = []
    for number in range(len(stacks)):
        if not drive.exists(f"STACK{number}.BIN"):
            code = drive.read(f"DUMPCODE.{number}").decode() \
                if drive.exists(f"DUMPCODE.{number}") else "?"
            raise AssertionError(f"STACKDMP.COM wrote no STACK.BIN (exit code {code.strip()})")
        result.append(drive.read(f"STACK{number}.BIN"))
    return result


def measure_on_freedos(stacks, stack_user=False):
    """The stacks' bytes after the SESSION typed on FreeDOS, checked."""
    names = ["DEVICES.COM", "PARLOTEX.COM", "FOREGRND.COM", "STACKDMP.COM", "STACKUSE.COM"]
    machine = freedos.Machine(
        files=[(dosbox.built(name), name) for name in names],
        autoexec=[*(["STACKUSE.COM > NUL"] if stack_user else []), "DEVICES.COM",
                  "PARLOTEX.COM RUN > NUL", "CLS"])
    try:
        machine.write("SCREEN.BIN", feeder.foreground_file("foreground"))
        machine.write("READ.TXT", screens.file_bytes("read.txt"))
        machine.write("S.BAT", "\r\n".join(["@ECHO OFF", "FOREGRND.COM Q", *stack_dump_lines(stacks),
                                             ""]).encode("latin-1"))
        machine.start()
        machine.wait_prompt()
        machine.type("S\r")
        for kind, value in SESSION:
            if kind == "keys":
                machine.keys(*[freedos.key_name(word) for word in value])
            else:  # the session's texts are code page 437 bytes
                machine.wait_text(value.encode("latin-1").decode("cp437"))
        machine.keys("ctrl-q")  # FOREGRND.COM's last key; the batch dumps the stacks
        machine.wait_prompt(timeout=60)
        machine.stop()
        received = feeder.received_keys(machine)
        if received != RECEIVED:
            raise AssertionError(f"the foreground program received {received}, not {RECEIVED}")
        if not machine.exists("OUT.TXT"):
            raise AssertionError("Alt-W did not write OUT.TXT")
        return read_stack_dumps(machine, stacks)
    finally:
        machine.remove()


def measure_once(stacks, session=None, stack_user=False):
    """The stacks' bytes after one DOSBox session: the whole SESSION, checked, or the
    given keys in one pop-up."""
    drive = dosbox.Drive()
    try:
        for program in ("KEYFEED.COM", "DEVICES.COM", "PARLOTEX.COM", "FOREGRND.COM",
                        "STACKDMP.COM", "STACKUSE.COM"):
            drive.add(dosbox.built(program))
        if session is None:
            script, expected_texts = feeder.feeder_script(SESSION)
        else:
            words = keys("altM") + session + keys("esc", "enter", "0000")
            script, expected_texts = feeder.words_file(words), []
        drive.write("KEYS.BIN", script)
        drive.write("SCREEN.BIN", feeder.foreground_file("foreground"))
        drive.write("READ.TXT", screens.file_bytes("read.txt"))
        drive.run(["KEYFEED.COM", *(["STACKUSE.COM"] if stack_user else []), "DEVICES.COM",
                   "PARLOTEX.COM RUN", "FOREGRND.COM", *stack_dump_lines(stacks)], timeout=120)
        if session is None:
            check_session_ran(drive, expected_texts)
        return read_stack_dumps(drive, stacks)
    finally:
        drive.remove()


def print_paths(stacks):
    _name, _start, size = stacks[0]
    for name, path_keys in PATHS.items():
        used, _guard = stack_use(size, measure_once(stacks, path_keys)[0])
        print(f"  {name:30} {used:4} bytes")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="DOSBox sessions (deepest counts)")
    parser.add_argument("--budget", type=int, default=256, help="least margin of the PopupStack")
    parser.add_argument("--equipment-budget", type=int, default=128,
                        help="least margin of the int 11h hook stack")
    parser.add_argument("--paths", action="store_true", help="also measure each path alone")
    args = parser.parse_args()
    budgets = {POPUP: args.budget, EQUIPMENT: args.equipment_budget}

    stacks = stacks_in_image()
    check_popup_stack_placement(stacks)
    machines = [
        ("DOSBox", args.runs, lambda: measure_once(stacks)),
        ("DOSBox, STACKUSE loaded", args.runs, lambda: measure_once(stacks, stack_user=True)),
        ("FreeDOS (QEMU)", 1, lambda: measure_on_freedos(stacks)),
        ("FreeDOS (QEMU), STACKUSE loaded", 1, lambda: measure_on_freedos(stacks, stack_user=True)),
    ]
    failed = False
    for machine, runs, measure in machines:
        deepest = {name: (0, True) for name, _start, _size in stacks}
        for _ in range(runs):
            for (name, _start, size), dump in zip(stacks, measure()):
                used, guard = stack_use(size, dump)
                deepest[name] = (max(deepest[name][0], used), deepest[name][1] and guard)
        print(f"{machine}:")
        for name, start, size in stacks:
            used, guard = deepest[name]
            margin = size - used
            print(f"  {name} at {start - IMAGE_ORIGIN:04X}h of the resident segment, {size} bytes: "
                  f"deepest use in {runs} session(s) {used} bytes; margin left: {margin} bytes "
                  f"(budget {budgets[name]}); guard word {'intact' if guard else 'OVERWRITTEN'}")
            failed |= not guard or margin < budgets[name]
    if args.paths or failed:
        print_paths(stacks)
    if failed:
        print("FAIL: a stack's margin is below its budget or its guard word is overwritten")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
