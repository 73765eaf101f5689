"""The installer of the real PARLOTEX.COM in DOSBox: the ends of the command line with their
texts and exit codes, the banner, a second start, and the memory it keeps resident."""
import os
import re
import struct
import unittest

import dosbox

HELP_LISTING = "\r\n".join([
    "╔═══════════════════════════PARLOTEX═help═list═══════════════════════════╗",
    "║  This pop up initializes printers, dial a phone via a cheap modem,     ║",
    "║read a file or write scratch pad files.  If you have the COVOX speech   ║",
    "║thing, this can speak for you over the phone through the menu text or   ║",
    "║speak your word processor text or data base for you.                    ║",
    "║                                                                        ║",
    "║     You got this help listing because you just typed PARLOTEX.         ║",
    "║PARLOTEX RUN<ntr>  to run with default.  No parameter after Run accepted║",
    "║PARLOTEX -5<ntr>   to set the pop up menu at row 5.  Range 1 - 51.      ║",
    "║                   The column value CANNOT be changed.                  ║",
    "║PARLOTEX M5<ntr>   makes alt numeric keypad \"5\" the menu hot key.       ║",
    "║PARLOTEX M49,000<ntr>\"   altN the menu hot key.                         ║",
    "║PARLOTEX A23<ntr>  runs with white chr on blue background.              ║",
    "║PARLOTEX M<ntr>    prompts you for the menu hot key you want to use.    ║",
    "║PARLOTEX A<ntr>    will tell you what A# gives what color pop up menu.  ║",
    "║                (PARLOTEX will NOT run with M<ntr> or A<ntr> options.)  ║",
    "║  If you have COVOX or similar speech synthesizer,                      ║",
    "║PARLOTEX [2<ntr>   will allow speech on rows 2 and below (default row 1)║",
    "║PARLOTEX ]22<ntr>  will allow speech on rows 22 and above ( \"    row 25)║",
    "║                   range is rows [1 - ]80.                              ║",
    "║The pop up already has help built-in.     Read the document for detail. ║",
    "╚══ v1.0 ═ (C) 1991 PARLOTEX ════════════════════════════════════════════╝"
]).encode("cp437")


def lines(*texts):
    return b"".join(text.encode("cp437") + b"\r\n" for text in texts)


MENU_ROW_REFUSED = lines("Initial top row value of menu can be 1 - 80 only")
STORAGE_REFUSED = lines("The storage space range is S2 - S40 for 2,000 - 40,000 bytes",
                        "Default is S4 for 4,000 bytes")
UNKNOWN_REFUSED = lines("Unknown parameter on the command line")
TALK_ROWS_REFUSED = lines("The top row to talk is less thant he bottom row to talk")
KEYPAD_REFUSED = lines("Alt numeric keypad values 1 - 255 is the limit")
ALREADY_RESIDENT = lines("You don't have to do it, PARLOTEX is already in memory")


def starts(tails):
    """Runs PARLOTEX.COM once for each tail, in one DOSBox session; returns for each start
    what it printed and its exit code."""
    drive = dosbox.Drive()
    try:
        drive.add(dosbox.built("PARLOTEX.COM"))
        commands = []
        for number, tail in enumerate(tails):
            commands.append(f"PARLOTEX.COM {tail}".rstrip() + f" > OUT{number}.TXT")
            commands += dosbox.exit_code_lines(f"CODE{number}.TXT")
        drive.run(commands)
        return [(drive.read(f"OUT{n}.TXT"), int(drive.read(f"CODE{n}.TXT").decode().strip()))
                for n in range(len(tails))]
    finally:
        drive.remove()


def banner_layout(text):
    """Eleven lines of 62 characters with CR LF, then an empty line."""
    return len(text) == 706 and text.endswith(b"\r\n\r\n") and \
        all(len(line) == 62 for line in text[:-4].split(b"\r\n")) and text.count(b"\r\n") == 12


class CommandLineInDosbox(unittest.TestCase):
    def test_first_and_second_starts_print_their_texts_and_exit_codes(self):
        cases = [
            ("", HELP_LISTING, 0),
            ("-0", MENU_ROW_REFUSED, 1),
            ("S41", STORAGE_REFUSED, 1),
            ("m999", KEYPAD_REFUSED, 1),
            ("-5 Q", UNKNOWN_REFUSED, 1),
            ("[5 ]5", TALK_ROWS_REFUSED, 1),
            ("-5 A23 RUN", None, 0),  # goes resident: the banner
            ("-9 M5 S40", ALREADY_RESIDENT, 0),
            ("-81", MENU_ROW_REFUSED, 1),
            ("[25", TALK_ROWS_REFUSED, 1),
        ]
        for (tail, expected, code), (printed, exit_code) in zip(cases, starts([c[0] for c in cases])):
            with self.subTest(tail=tail):
                self.assertEqual(exit_code, code)
                if expected is not None:
                    self.assertEqual(printed.decode("cp437"), expected.decode("cp437"))
                else:
                    banner = printed[-706:]
                    self.assertTrue(banner_layout(banner), banner.decode("cp437"))
                    self.assertTrue(banner.startswith("╔".encode("cp437")) and b"PARLOTEX" in banner)


def map_symbol(name):
    with open(dosbox.built("PARLOTEX.COM") + ".map", encoding="latin-1") as f:
        for line in f:
            match = re.match(r"\s*0x([0-9a-f]+)\s+" + re.escape(name) + r"\b", line)
            if match:
                return int(match.group(1), 16)
    raise AssertionError(f"{name} is not in PARLOTEX.COM.map")


def resident_block(tail):
    """The memory control block of the resident copy after PARLOTEX.COM `tail`, as
    FOREGRND.COM found it through the presence query: the header's segment, the block's
    kind, owner and size in paragraphs, and the owner of the block its environment was in."""
    drive = dosbox.Drive()
    try:
        for program in ("KEYFEED.COM", "PARLOTEX.COM", "FOREGRND.COM"):
            drive.add(dosbox.built(program))
        drive.write("KEYS.BIN", struct.pack("<H", 0))
        drive.run(["KEYFEED.COM", f"PARLOTEX.COM {tail}", "FOREGRND.COM"])
        data = drive.read("PRESENCE.BIN")
        segment = struct.unpack_from("<H", data, 4)[0]
        kind, owner, paragraphs = struct.unpack_from("<BHH", data, 133)
        environment_owner = struct.unpack_from("<H", data, 133 + 16 + 1)[0]
        return segment, kind, owner, paragraphs, environment_owner
    finally:
        drive.remove()


class ResidentSizeInDosbox(unittest.TestCase):
    def test_the_prefix_the_resident_part_and_the_storage_stay_and_no_more(self):
        """Sizes with S2, S4 and S40, and the environment released."""
        text_buffer = map_symbol("__textbuffer_start")  # offset from the prefix's start
        kept = {}
        for tail, storage in (("S2", 2000), ("S4", 4000), ("S40", 40000)):
            with self.subTest(tail=tail):
                segment, kind, owner, paragraphs, environment_owner = resident_block(tail)
                # Given back, the block is free or has gone to a later program.
                self.assertNotEqual(environment_owner, segment - 0x10, "the environment was kept")
                self.assertIn(kind, (ord("M"), ord("Z")), "a memory control block")
                self.assertEqual(owner, segment - 0x10, "owned by the resident program")
                self.assertEqual(paragraphs, -(-(text_buffer + storage + 16) // 16))
                kept[tail] = paragraphs * 16
        self.assertEqual(kept["S4"] - kept["S2"], 2000)
        self.assertEqual(kept["S40"] - kept["S4"], 36000)


if __name__ == "__main__":
    unittest.main()
