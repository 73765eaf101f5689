"""The files the DOSBox test programs read and leave on drive C:.

KEYS.BIN is KEYFEED.COM's script: 16-bit little-endian key words, DUMP_SCREEN where the
screen is to be dumped (as SCREEN01.BIN, SCREEN02.BIN, ...; each dump also tells the
video mode and the read function of the read it was taken at), END_OF_KEYS last (it is
delivered too, as key word 0, before reads go on to the BIOS).
SCREEN.BIN is the screen FOREGRND.COM shows before its first key read (video memory, then
the cursor's row and column); RECEIVED.BIN the key words it received.
"""
import struct

import screens

DUMP_SCREEN = 0xFFFE
END_OF_KEYS = 0x0000


def words_file(words):
    return struct.pack(f"<{len(words)}H", *words)


def feeder_script(steps):
    """KEYS.BIN for scenario steps (("keys", [words]) and ("expect", name) pairs), and the
    expectations in the order of their dumps."""
    words, expected = [], []
    for kind, value in steps:
        if kind == "keys":
            words += value
        else:
            words.append(DUMP_SCREEN)
            expected.append(value)
    words.append(END_OF_KEYS)
    return words_file(words), expected


def foreground_file(screen_name):
    screen = screens.load_screen(screen_name)
    return screen.cells() + bytes(screen.cursor)


def dumped(drive, number):
    """The bytes of KEYFEED.COM's screen dump `number` (from 1), or None when not written."""
    name = f"SCREEN{number:02d}.BIN"
    return drive.read(name) if drive.exists(name) else None


def received_keys(drive):
    """The key words FOREGRND.COM received, or None when it did not finish."""
    if not drive.exists("RECEIVED.BIN"):
        return None
    data = drive.read("RECEIVED.BIN")
    return list(struct.unpack(f"<{len(data) // 2}H", data))
