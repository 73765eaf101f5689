"""PARLOTEX.COM on what a real machine has and DOSBox can be made to show: a keyboard
hook stack left taken by a pop-up cut short, callers that keep values in the upper halves
of the 32-bit registers, and too little memory.

A pop-up cut short (DOS ending the foreground program inside it) is set up by writing its
traces into the resident copy, as found through the presence query: the keyboard stack's
busy mark, its keeper (the address of popupActive) and popupActive itself. The revival
is what a second start does: it clears popupActive. A program that ended while it waited
in the hook leaves the busy mark alone, which a second start frees too.
"""
import struct
import unittest

import dosbox
import feeder
import screens

IMAGE_ORIGIN = 0x100  # the header's segment starts 100h before the image's first byte
POPUP_ACTIVE = 3      # offset of popupActive in the ResidentHeader


def offset_in_header_segment(name):
    return dosbox.symbol("PARLOTEX.COM", name)[0] - IMAGE_ORIGIN


def words(data):
    return list(struct.unpack(f"<{len(data) // 2}H", data))


class StuckKeyboardStack(unittest.TestCase):
    def test_keys_pass_on_until_the_revival_frees_the_stack_and_presence_answers_meanwhile(self):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        for program in ("KEYFEED.COM", "PARLOTEX.COM", "FOREGRND.COM", "PXPOKE.COM"):
            drive.add(dosbox.built(program))
        stuck_keys = screens.parse_keys(["altM", '"a"', "0000"])
        revived_keys = screens.parse_keys(["altM"]) + [feeder.DUMP_SCREEN] + \
            screens.parse_keys(["esc", '"b"', "0000"])
        drive.write("KEYS.BIN", feeder.words_file(stuck_keys + revived_keys))
        drive.write("SCREEN.BIN", feeder.foreground_file("foreground"))
        busy = offset_in_header_segment("keyboardStackBusy")
        keeper = offset_in_header_segment("keyboardStackKeeper")
        popup_active_address = IMAGE_ORIGIN + POPUP_ACTIVE
        drive.run(["KEYFEED.COM", "PARLOTEX.COM RUN",
                   f"PXPOKE.COM {POPUP_ACTIVE:X} 1",
                   f"PXPOKE.COM {keeper:X} {popup_active_address & 0xFF:X} {popup_active_address >> 8:X}",
                   f"PXPOKE.COM {busy:X} 1",
                   "FOREGRND.COM",
                   "copy RECEIVED.BIN STUCK.BIN > NUL", "copy PRESENCE.BIN STUCKPRS.BIN > NUL",
                   f"PXPOKE.COM {POPUP_ACTIVE:X} 0",
                   "FOREGRND.COM"])
        self.assertEqual(words(drive.read("STUCK.BIN")), stuck_keys[:2],
                         "while stuck, the hot key reaches the program as an ordinary key")
        ax, bx, cx = struct.unpack_from("<3H", drive.read("STUCKPRS.BIN"))
        self.assertEqual((ax, bx), (0xFFFD, 0x0004), "the presence query is answered while stuck")
        self.assertNotEqual(cx, 0)
        menu = screens.screen_from_dump(drive.read("SCREEN01.BIN"))
        expected = screens.load_screen("menu_open")
        self.assertTrue(menu == expected, f"after the revival the hot key opens the menu:\n"
                                          f"{menu.differences(expected)}\n{menu.text()}")
        self.assertEqual(feeder.received_keys(drive), screens.parse_keys(['"b"']))

    def test_a_second_start_frees_a_stack_left_by_a_program_that_ended_inside_the_hook(self):
        # Ended while it waited in the hook's read (by its own Ctrl-Break handler, say): the
        # busy mark alone is left, with no keeper and popupActive clear.
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        for program in ("KEYFEED.COM", "PARLOTEX.COM", "FOREGRND.COM", "PXPOKE.COM"):
            drive.add(dosbox.built(program))
        stuck_keys = screens.parse_keys(["altM", '"a"', "0000"])
        revived_keys = screens.parse_keys(["altM"]) + [feeder.DUMP_SCREEN] + \
            screens.parse_keys(["esc", '"b"', "0000"])
        drive.write("KEYS.BIN", feeder.words_file(stuck_keys + revived_keys))
        drive.write("SCREEN.BIN", feeder.foreground_file("foreground"))
        busy = offset_in_header_segment("keyboardStackBusy")
        drive.run(["KEYFEED.COM", "PARLOTEX.COM RUN",
                   f"PXPOKE.COM {busy:X} 1",
                   "FOREGRND.COM",
                   "copy RECEIVED.BIN STUCK.BIN > NUL",
                   "PARLOTEX.COM RUN > SECOND.TXT",
                   "FOREGRND.COM"])
        self.assertEqual(words(drive.read("STUCK.BIN")), stuck_keys[:2],
                         "while stuck, the hot key reaches the program as an ordinary key")
        self.assertIn(b"It is now reactivated and will pop up.", drive.read("SECOND.TXT"))
        menu = screens.screen_from_dump(drive.read("SCREEN01.BIN"))
        expected = screens.load_screen("menu_open")
        self.assertTrue(menu == expected, f"after the second start the hot key opens the menu:\n"
                                          f"{menu.differences(expected)}\n{menu.text()}")
        self.assertEqual(feeder.received_keys(drive), screens.parse_keys(['"b"']))


class StatusPolls(unittest.TestCase):
    def test_never_touch_the_keyboard_hook_stack(self):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        for program in ("PARLOTEX.COM", "FOREGRND.COM", "STACKDMP.COM"):
            drive.add(dosbox.built(program))
        start = dosbox.symbol("PARLOTEX.COM", "keyboardHookStack")[0]
        size = dosbox.symbol("PARLOTEX.COM", "keyboardHookStackEnd")[0] - start
        drive.run(["PARLOTEX.COM RUN", "FOREGRND.COM P", f"STACKDMP.COM {start - IMAGE_ORIGIN:X} {size:X}"])
        self.assertEqual(drive.read("STACK.BIN"), b"\xA5\x5A" * (size // 2),
                         "the keyboard hook stack holds its start-up fill")


class UpperHalves(unittest.TestCase):
    def test_every_register_comes_back_as_the_caller_had_it_but_the_answer(self):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        for program in ("KEYFEED.COM", "PARLOTEX.COM", "REGS32.COM"):
            drive.add(dosbox.built(program))
        key = screens.parse_keys(['"a"'])[0]
        drive.write("KEYS.BIN", feeder.words_file([key, 0]))
        drive.run(["KEYFEED.COM", "PARLOTEX.COM RUN", "REGS32.COM"])
        results = struct.unpack("<25I", drive.read("REGS.BIN"))
        equipment = results[24]
        upper = [0x1111 * n << 16 for n in range(1, 8)]
        lower_kept = [0x5A5A, 0xA5A5, 0x0BB0]  # SI DI BP
        cases = [  # name, lower halves of EAX EBX ECX EDX as they come back (None: any but 0)
            ("presence query, answered", [0xFFFD, 0x0004, None, 0x1234]),
            ("toggle with a wrong guard, passed on", [equipment, 0xFFFD, 0x1234, 0x0001]),
            ("key read, answered", [key, 0x0000, 0x0000, 0x0000]),
        ]
        for number, (name, lower) in enumerate(cases):
            with self.subTest(name):
                after = results[number * 8:number * 8 + 8]
                self.assertEqual([f"{value >> 16:04X}" for value in after[:7]],
                                 [f"{value >> 16:04X}" for value in upper],
                                 "upper halves of EAX EBX ECX EDX ESI EDI EBP")
                lower_after = [value & 0xFFFF for value in after[:7]]
                if lower[2] is None:
                    self.assertNotEqual(lower_after[2], 0, "CX: the resident segment")
                    lower[2] = lower_after[2]
                self.assertEqual(lower_after, lower + lower_kept)
                self.assertEqual(after[7] & 0xFFFF, after[7] >> 16, "DS and ES: the caller's")


class TooLittleMemory(unittest.TestCase):
    def test_is_refused_with_a_message_and_exit_code_1_before_anything_is_hooked(self):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        for program in ("MEMHOG.COM", "PARLOTEX.COM", "PXPOKE.COM"):
            drive.add(dosbox.built(program))
        needed = dosbox.symbol("PARLOTEX.COM", "__memory_paragraphs_needed")[0] * 16
        left_kilobytes = needed // 1024 - 1
        drive.run([f"MEMHOG.COM {left_kilobytes}",
                   "PARLOTEX.COM RUN > OUT.TXT", *dosbox.exit_code_lines("CODE.TXT"),
                   "PXPOKE.COM 0", *dosbox.exit_code_lines("PRESENT.TXT")])
        self.assertEqual(drive.read("OUT.TXT"), b"Not enough free memory for PARLOTEX.\r\n")
        self.assertEqual(drive.read("CODE.TXT").strip(), b"1")
        self.assertEqual(drive.read("PRESENT.TXT").strip(), b"2", "no copy answers the presence query")


if __name__ == "__main__":
    unittest.main()
