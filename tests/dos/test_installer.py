"""The installer of the real PARLOTEX.COM in DOSBox: the ends of the command line with their
texts and exit codes, the banner, a second start, the memory it keeps resident, and the
configuration file it finds along PATH or refuses."""
import os
import re
import struct
import unittest

import dosbox
import feeder
import screens
from test_config_file import sample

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


# The sample file with Alt-X (scan code 45) as the key that clears the text rows instead of
# F9 (67), and one entry, the speech device's name, so that no control string is left.
REDEFINED = sample(b"PXDEV").replace(b"\r\n67\r\n", b"\r\n45\r\n").replace(b"\r\n3\r\n", b"\r\n1\r\n")
KEY_REFUSED = sample(b"st").replace(b"\r\n46\r\n", b"\r\n256\r\n")
PRESENCE_RESIDENT_START = 12 + 14 + 14 + 93 + 16 + 16  # where FOREGRND.COM puts the block's first bytes


def foreground_drive(test, files):
    """A drive with KEYFEED.COM, PARLOTEX.COM, FOREGRND.COM with the foreground screen, and
    `files` (paths with "/", folders made), removed after `test`."""
    drive = dosbox.Drive()
    test.addCleanup(drive.remove)
    for program in ("KEYFEED.COM", "PARLOTEX.COM", "FOREGRND.COM"):
        drive.add(dosbox.built(program))
    drive.write("SCREEN.BIN", feeder.foreground_file("foreground"))
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(drive.folder, name)), exist_ok=True)
        drive.write(name, data)
    return drive


def check_dumps(test, drive, expected_screens):
    """The screen dumps of KEYFEED.COM, in order, against the expected screens' names."""
    for number, name in enumerate(expected_screens, 1):
        with test.subTest(screen=name):
            data = feeder.dumped(drive, number)
            test.assertIsNotNone(data, f"no screen was dumped at {name}")
            actual, wanted = screens.screen_from_dump(data), screens.load_screen(name)
            test.assertTrue(actual == wanted, f"screen {number} is not {name}:\n"
                            f"{actual.differences(wanted)}\nwhole screen:\n{actual.text()}")


KEY = screens.NAMED_KEYS


def resident_config_path(drive):
    """The configuration path of the copy that answered FOREGRND.COM's presence query."""
    return drive.read("PRESENCE.BIN")[40:133].split(b"\0")[0]


class ConfigFileOfTheRealProgramInDosbox(unittest.TestCase):
    def refused_then_installed(self, refused, refusal, accepted, steps):
        """One session: PARLOTEX RUN with PATH=C:\\BAD holding `refused`, which must end with
        the line `refusal` and exit code 1; PARLOTEX RUN with PATH=C:\\CFG holding `accepted`,
        which must print the banner alone and go resident; then FOREGRND.COM with the
        scenario `steps`, whose screens are checked. Returns the drive."""
        files = {"BAD/PARLOTEX": refused, "CFG/PARLOTEX": accepted}
        drive = foreground_drive(self, files)
        script, expected_screens = feeder.feeder_script(steps)
        drive.write("KEYS.BIN", script)
        drive.run(["KEYFEED.COM",
                   "SET PATH=C:\\BAD", "PARLOTEX.COM RUN > OUT0.TXT", *dosbox.exit_code_lines("CODE0.TXT"),
                   "SET PATH=C:\\CFG", "PARLOTEX.COM RUN > OUT1.TXT", *dosbox.exit_code_lines("CODE1.TXT"),
                   "FOREGRND.COM"], timeout=20)
        with self.subTest("refused"):
            self.assertEqual(drive.read("OUT0.TXT"), lines(refusal))
            self.assertEqual(drive.read("CODE0.TXT").strip(), b"1")
        with self.subTest("installed"):
            printed = drive.read("OUT1.TXT")
            self.assertTrue(banner_layout(printed), "the banner alone, no not-found message:\n"
                            + printed.decode("cp437"))
            self.assertEqual(drive.read("CODE1.TXT").strip(), b"0")
            # A copy left by the refused start would have answered instead.
            self.assertEqual(resident_config_path(drive), b"C:\\CFG\\PARLOTEX")
        check_dumps(self, drive, expected_screens)
        for name, data in files.items():
            with open(os.path.join(drive.folder, name), "rb") as f:
                self.assertEqual(f.read(), data, f"{name} is only read")
        return drive

    def test_a_refused_file_installs_nothing_and_one_along_path_installs_with_its_keys(self):
        refusal = "The redefinition key values are 0 - 255 only"
        drive = self.refused_then_installed(KEY_REFUSED, refusal, REDEFINED, [
            ("expect", "foreground"),
            ("keys", [KEY["altM"], KEY["f9"]]),  # F9 no longer clears
            ("expect", "menu_open"),
            ("keys", [KEY["down"], KEY["right"], KEY["right"], KEY["right"], KEY["altX"]]),
            ("expect", "help_cleared"),
            ("keys", [KEY["esc"]]),
            ("expect", "foreground"),
            ("keys", [screens.character_key("z")]),
        ])
        self.assertEqual(feeder.received_keys(drive), [screens.character_key("z")])
        presence = drive.read("PRESENCE.BIN")
        path_offset = struct.unpack_from("<H", presence, 12 + 0x0A)[0]
        settings = presence[PRESENCE_RESIDENT_START + 14:PRESENCE_RESIDENT_START + path_offset]
        self.assertIn(b"PXDEV\0", settings, "the device name from the file")
        self.assertNotIn(b"SV2", settings, "no control string is left")

    def test_the_largest_file_is_read_without_harm_to_the_help_text_and_a_longer_one_refused(self):
        """The menu shows the help text as ever after a file of 10,000 bytes: the file's
        buffer lies clear of it."""
        def padded(size):
            data = sample(b"st")
            return data + b"x" * (size - len(data))  # a closing line without a line end
        refusal = "This is over 10,000 bytes in length"
        self.refused_then_installed(padded(10001), refusal, padded(10000), [
            ("keys", [KEY["altM"]]), ("expect", "menu_open"),
            ("keys", [KEY["esc"]]), ("expect", "foreground")])

    def test_a_directory_named_parlotex_is_passed_over_and_a_long_path_kept_to_59_characters(self):
        long_folder = "\\".join(f"DIRECTO{n}" for n in range(1, 7))
        long_path = f"C:\\{long_folder}\\PARLOTEX"
        self.assertEqual(len(long_path), 65)
        drive = foreground_drive(self, {f"{long_folder.replace(chr(92), '/')}/PARLOTEX": REDEFINED})
        os.makedirs(os.path.join(drive.folder, "DIR", "PARLOTEX"))
        drive.write("KEYS.BIN", feeder.words_file([feeder.END_OF_KEYS]))
        drive.run(["KEYFEED.COM", f"SET PATH=C:\\DIR;C:\\{long_folder}", "PARLOTEX.COM RUN > OUT.TXT",
                   "FOREGRND.COM"], timeout=20)
        self.assertTrue(banner_layout(drive.read("OUT.TXT")), drive.read("OUT.TXT").decode("cp437"))
        self.assertEqual(resident_config_path(drive).decode("latin-1"), long_path[:59])


class RevivalInDosbox(unittest.TestCase):
    def test_a_second_start_revives_a_stuck_copy_which_then_pops_up(self):
        """FOREGRND.COM STUCK sets the resident copy's popupActive, as a pop-up cut short
        leaves it: the hot key goes through to the program. A second start clears it; in
        the next FOREGRND.COM the hot key opens the menu again."""
        drive = foreground_drive(self, {})
        script, expected_screens = feeder.feeder_script([
            ("keys", [KEY["altM"], feeder.END_OF_KEYS]),  # the stuck copy hands Alt-M through
            ("keys", [KEY["altM"]]),
            ("expect", "menu_open"),
            ("keys", [KEY["esc"]]),
            ("expect", "foreground"),
            ("keys", [screens.character_key("z")]),
        ])
        drive.write("KEYS.BIN", script)
        drive.run(["KEYFEED.COM", "PARLOTEX.COM RUN", "FOREGRND.COM STUCK", "COPY RECEIVED.BIN STUCK.BIN",
                   "PARLOTEX.COM RUN > OUT.TXT", *dosbox.exit_code_lines("CODE.TXT"), "FOREGRND.COM"],
                  timeout=20)
        self.assertEqual(drive.read("STUCK.BIN"), struct.pack("<H", KEY["altM"]))
        self.assertEqual(drive.read("OUT.TXT"), lines("PARLOTEX.EXE was deactivated due to disk error.",
                                                      "It is now reactivated and will pop up."))
        self.assertEqual(drive.read("CODE.TXT").strip(), b"0")
        self.assertEqual(drive.read("PRESENCE.BIN")[12 + 3], 0, "popupActive is clear again")
        check_dumps(self, drive, expected_screens)
        self.assertEqual(feeder.received_keys(drive), [screens.character_key("z")])


if __name__ == "__main__":
    unittest.main()
