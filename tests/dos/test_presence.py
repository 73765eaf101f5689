"""The presence query through int 11h in DOSBox, asked by the foreground program."""
import struct
import unittest

import dosbox


def presence(with_parlotex):
    drive = dosbox.Drive()
    try:
        programs = ["KEYFEED.COM", "FOREGRND.COM"] + (["PARLOTEX.COM"] if with_parlotex else [])
        for program in programs:
            drive.add(dosbox.built(program))
        drive.write("KEYS.BIN", struct.pack("<H", 0))
        drive.run(["KEYFEED.COM", *(["PARLOTEX.COM RUN"] if with_parlotex else []), "FOREGRND.COM"])
        return drive.read("PRESENCE.BIN")
    finally:
        drive.remove()


class PresenceQueryInDosbox(unittest.TestCase):
    def test_resident_copy_answers_with_its_header_segment(self):
        data = presence(with_parlotex=True)
        ax, bx, cx, dx, ordinary, bios = struct.unpack_from("<6H", data)
        self.assertEqual((ax, bx, dx), (0xFFFD, 0x0004, 0x1234))
        self.assertNotEqual(cx, 0)
        self.assertEqual(ordinary, bios, "an ordinary call gets the equipment word")
        header, ident, config = data[12:26], data[26:40], data[40:133]
        self.assertEqual(header[2:10], bytes(8), "talkMode, popupActive clear; bytes 04h-09h zero")
        self.assertEqual(ident, b"PARLOTEX v1.0\0")
        self.assertEqual(config.split(b"\0")[0], b"PARLOTEX")
        toggle_ax, toggle_cx = struct.unpack_from("<2H", data, len(data) - 4)
        self.assertEqual((toggle_ax, toggle_cx), (bios, 0x1234),
                         "a toggle with a wrong guard is passed on, every register as it was")

    def test_without_parlotex_the_bios_leaves_cx_zero(self):
        data = presence(with_parlotex=False)
        ax, bx, cx, dx, ordinary, bios = struct.unpack_from("<6H", data)
        self.assertEqual((ax, cx), (bios, 0))
        self.assertEqual(ordinary, bios)
        self.assertEqual(struct.unpack_from("<2H", data, 12), (bios, 0x1234))


if __name__ == "__main__":
    unittest.main()
