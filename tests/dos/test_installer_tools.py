"""The real PARLOTEX.COM's two interactive tools in DOSBox, fed by KEYFEED.COM through int
16h: the hot-key finder ("M" alone) with the read function of each of its key reads, and
the attribute preview ("A" alone) on the screen, in a text mode and from graphics modes."""
import unittest

import dosbox
import feeder
import screens
from test_installer import banner_layout

PROMPT = ("\r\nType any key combination and I will tell you\r\n"
          "what code you need as the menu hot key:\r\n"
          "(If your hardware/software combination can use the\r\n"
          "101 key keyboard's extra keys, type the space bar now.)\r\n")
REFUSED = "\r\nThis is one character, it is not acceptable.\r\n" + PROMPT
EXTENDED_NOTE = "\r\nNow a key combination specific to your keyboard\r\n"
UNSUPPORTED = "This is not supported\r\n"

KEY = screens.NAMED_KEYS
SPACE, LETTER_A = screens.character_key(" "), screens.character_key("a")
F11, KEYPAD_5, KEY_WORD_0 = 0x8500, 0x0005, 0x0000


def you_need(line):
    return "\r\nYou need\r\n" + line + "\r\n"


def session(programs, keys, commands, files=()):
    """A DOSBox session: the programs and KEYS.BIN on C:, KEYFEED.COM, then the commands.
    The caller removes the drive."""
    drive = dosbox.Drive()
    for program in ("KEYFEED.COM", *programs):
        drive.add(dosbox.built(program))
    drive.write("KEYS.BIN", feeder.words_file(keys))
    for name, data in files:
        drive.write(name, data)
    drive.run(["KEYFEED.COM", *commands], timeout=20)
    return drive


def printed_and_code(drive, number):
    printed = drive.read(f"OUT{number}.TXT").decode("cp437")
    return printed, int(drive.read(f"CODE{number}.TXT").decode().strip())


NOT_FOUND = b"I cannot find the PARLOTEX file. Defaults used.\r\n"
INSTALL_AFTERWARDS = "PARLOTEX.COM RUN > AFTER.TXT"


def installed_afterwards(drive):
    """Whether INSTALL_AFTERWARDS went resident: no copy was there to answer before it."""
    printed = drive.read("AFTER.TXT")
    return printed.startswith(NOT_FOUND) and banner_layout(printed[len(NOT_FOUND):])


def dump(drive, number):
    data = feeder.dumped(drive, number)
    if data is None:
        raise AssertionError(f"screen dump {number} was not written")
    return data


class HotKeyFinderInDosbox(unittest.TestCase):
    # Each case is one start of PARLOTEX M: its keys, each with the read function (00h or
    # 10h) it must be read with, and the exact text printed.
    CASES = [
        ("Alt-M", [(KEY["altM"], 0x00)], PROMPT + you_need("M 50,000")),
        ("Alt with keypad 5", [(KEYPAD_5, 0x00)], PROMPT + you_need("M  5    ")),
        ("an ordinary key and Esc are refused, then Alt-N",
         [(LETTER_A, 0x00), (KEY["esc"], 0x00), (KEY["altN"], 0x00)],
         PROMPT + REFUSED + REFUSED + you_need("M 49,000")),
        ("the space bar, then F11 read with 10h", [(SPACE, 0x00), (F11, 0x10)],
         PROMPT + EXTENDED_NOTE + you_need("M133,000")),
        ("grey Up from the extended read is refused and reads go back to 00h",
         [(SPACE, 0x00), (KEY["greyUp"], 0x10), (KEY["f1"], 0x00)],
         PROMPT + EXTENDED_NOTE + REFUSED + you_need("M 59,000")),
        ("key word 0 prompts again, also after the space bar",
         [(KEY_WORD_0, 0x00), (SPACE, 0x00), (KEY_WORD_0, 0x10), (KEY["altM"], 0x00)],
         PROMPT + UNSUPPORTED + PROMPT + EXTENDED_NOTE + UNSUPPORTED + PROMPT + you_need("M 50,000")),
    ]

    def test_prints_the_option_for_the_first_acceptable_key_and_exits_with_0(self):
        keys, commands = [], []
        for number, (_, case_keys, _) in enumerate(self.CASES):
            for key, _ in case_keys:
                keys += [feeder.DUMP_SCREEN, key]  # a dump at every read tells its function
            commands += [f"PARLOTEX.COM M > OUT{number}.TXT", *dosbox.exit_code_lines(f"CODE{number}.TXT")]
        drive = session(["PARLOTEX.COM"], keys, [*commands, INSTALL_AFTERWARDS])
        self.addCleanup(drive.remove)
        read = 0
        for number, (what, case_keys, expected) in enumerate(self.CASES):
            with self.subTest(what):
                printed, code = printed_and_code(drive, number)
                self.assertEqual(printed, expected)
                self.assertEqual(code, 0)
                functions = [screens.read_function_from_dump(dump(drive, read + n + 1))
                             for n in range(len(case_keys))]
                self.assertEqual([f"{f:02X}h" for f in functions],
                                 [f"{f:02X}h" for _, f in case_keys], "the read function of each key")
            read += len(case_keys)
        self.assertTrue(installed_afterwards(drive), "the finder installs nothing")


def attribute_text(attribute):
    return [f"This is attribute value {attribute:3d}", "Type left/right cursor, <esc> aborts."]


def shown(*attributes):
    return "".join(line + "\r\n" for attribute in attributes for line in attribute_text(attribute))


SAMPLE = [
    "═" * 13 + "PARLOTEX" + "═" * 13,
    "     This is how it looks like    ",
    "     on the pop up menu itself    ",
    " " + "═" * 11 + " v1.0 (C)Parlotex Co.",
]
GRAPHICS_QUESTION = ("This is a graphic mode\r\nCan I change this to display modes?\r\n"
                     "Type Y/y for yes.\r\nI can change it back to your graphic\r\nmode later.\r\n")
END_QUESTION = "\r\nChange it back to graphic?\r\nType Y/y for yes.\r\n"
FAREWELL = "\r\nBye\r\n"


def preview_screen(under, attribute, lines_below, cursor):
    """`under` with the preview's left half: rows 0-23, columns 0-39 blank in 07h, the
    sample on rows 0-3, columns 0-33 in `attribute`, `lines_below` from row 12 in 07h."""
    chars, attributes = bytearray(under.chars), bytearray(under.attributes)

    def put(row, column, text, attr):
        for i, ch in enumerate(text):
            chars[row * screens.COLUMNS + column + i] = screens.FROM_CP437[ch]
            attributes[row * screens.COLUMNS + column + i] = attr

    for row in range(24):
        put(row, 0, " " * 40, 0x07)
    for row, line in enumerate(SAMPLE):
        put(row, 0, line.ljust(34), attribute)
    for row, line in enumerate(lines_below, 12):
        put(row, 0, line, 0x07)
    return screens.Screen(chars, attributes, cursor)


class AttributePreviewInDosbox(unittest.TestCase):
    def check_screen(self, actual, expected, what):
        self.assertTrue(actual == expected, f"{what}:\n{actual.differences(expected)}\n"
                                            f"whole screen:\n{actual.text()}")

    def test_right_twice_then_esc_in_a_text_mode(self):
        """Over a full screen: FOREGRND.COM shows it and ends; PARLOTEX A; FOREGRND.COM again,
        without a screen of its own, reads a key so that the screen after the end is dumped."""
        keys = [KEY_WORD_0, KEY["right"], KEY["right"], feeder.DUMP_SCREEN, KEY["esc"],
                feeder.DUMP_SCREEN, KEY_WORD_0]
        drive = session(["PARLOTEX.COM", "FOREGRND.COM"], keys,
                        ["FOREGRND.COM", "DEL SCREEN.BIN", "PARLOTEX.COM A",
                         *dosbox.exit_code_lines("CODE0.TXT"), "FOREGRND.COM", INSTALL_AFTERWARDS],
                        [("SCREEN.BIN", feeder.foreground_file("foreground"))])
        self.addCleanup(drive.remove)
        under = screens.load_screen("foreground")
        waiting = screens.screen_from_dump(dump(drive, 1))
        self.assertGreaterEqual(waiting.cursor[0], screens.ROWS, "the cursor is hidden while it waits")
        self.check_screen(waiting, preview_screen(under, 0x09, attribute_text(9), waiting.cursor),
                          "attribute 9 while the preview waits")
        self.check_screen(screens.screen_from_dump(dump(drive, 2)),
                          preview_screen(under, 0x09, attribute_text(9) + ["Bye"], (15, 0)),
                          "after Esc")
        self.assertEqual(int(drive.read("CODE0.TXT").decode().strip()), 0)
        self.assertTrue(installed_afterwards(drive), "the preview installs nothing")

    def test_a_graphics_mode_is_left_only_with_a_yes_and_comes_back_with_one_and_mode_7_asks_nothing(self):
        """FOREGRND.COM M<n> leaves mode n set; after PARLOTEX A a second FOREGRND.COM's
        first read dumps the mode it finds. `keys` are typed to PARLOTEX; `modes` are the
        video modes at the dumps: those taken while the preview waits, then the one after
        the program ended."""
        y, capital_y, n = (screens.character_key(c) for c in "yYn")
        dump_here = feeder.DUMP_SCREEN
        cases = [
            ("mode 4, n", 4, [n], GRAPHICS_QUESTION + "NO\r\n", [4]),
            ("mode 5, y, Right, Esc, Y: mode 3, then 5 again", 5,
             [y, KEY["right"], dump_here, KEY["esc"], capital_y],
             GRAPHICS_QUESTION + shown(7, 8) + END_QUESTION + FAREWELL, [3, 5]),
            ("mode 6, Y, Esc, n: mode 3 stays", 6, [capital_y, KEY["esc"], n],
             GRAPHICS_QUESTION + shown(7) + END_QUESTION + FAREWELL, [3]),
            ("monochrome mode 7: no questions", 7, [KEY["left"], dump_here, KEY["esc"]],
             shown(7, 6) + FAREWELL, [7, 7]),
        ]
        keys, commands = [], []
        for number, (_, mode, case_keys, _, _) in enumerate(cases):
            keys += [KEY_WORD_0, *case_keys, dump_here, KEY_WORD_0]
            commands += [f"FOREGRND.COM M{mode}", f"PARLOTEX.COM A > OUT{number}.TXT",
                         *dosbox.exit_code_lines(f"CODE{number}.TXT"), "FOREGRND.COM"]
        drive = session(["PARLOTEX.COM", "FOREGRND.COM"], keys, commands)
        self.addCleanup(drive.remove)
        dumped = 0
        for number, (what, _, _, expected, modes) in enumerate(cases):
            with self.subTest(what):
                self.assertEqual(printed_and_code(drive, number), (expected, 0))
                dumps = [dump(drive, dumped + i + 1) for i in range(len(modes))]
                self.assertEqual([screens.video_mode_from_dump(d) for d in dumps], modes, "video modes")
                for waiting in dumps[:-1]:
                    self.assertEqual(screens.screen_from_dump(waiting).row_text(1)[:34], SAMPLE[1],
                                     "the sample while the preview waits")
            dumped += len(modes)


if __name__ == "__main__":
    unittest.main()
