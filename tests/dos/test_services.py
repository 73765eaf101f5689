"""The real-mode platform's DOS and BIOS services in DOSBox, one line of SERVICES.COM each."""
import unittest

import dosbox

# What each service answers in DOSBox 0.74, run from C:\SUB (values in hex; 1 = true).
EXPECTED = [
    "create 0000",
    "write 0000 000A",
    "seek end 0000 000A",
    "seek far 0001 2345",
    "seek 3 0000 0003",
    "read 0000 0004",
    "read text 3456",
    "close 0000",
    "close again 0006",
    "open missing 0002",
    "ioctl on the console refused 0001",
    "directory 0000",
    "directory text SUB",
    "drive 0002",
    "vector 1234 5678",
    "vector table 0001",
    "vector restored 0001",
    "process is own segment 0001",
    "process set 1234",
    "process back 0001",
    "indos 0001 0000",
    "release no block 0001",
    "printer time-out 0001",
    "serial status 0080",
    "equipment 0001",
    "keyboard poll empty 0001",
    "ticks onward 0001",
    "date plausible 0001",
    "time plausible 0001",
    "cursor 0507 0607",
    "cell 0058 001E",
    "teletype moves 000A",
    "cleared 0020 004F",
    "video 0003 0050",
    "page 0000",
]


class ServicesInDosbox(unittest.TestCase):
    def test_each_service_gives_the_real_answer(self):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        drive.add(dosbox.built("SERVICES.COM"))
        drive.run(["md SUB", "cd SUB", "C:\\SERVICES.COM > C:\\OUT.TXT",
                   *dosbox.exit_code_lines("C:\\CODE.TXT")])
        lines = drive.read("OUT.TXT").decode("ascii").splitlines()
        for number, expected in enumerate(EXPECTED):
            with self.subTest(expected=expected):
                self.assertEqual(lines[number] if number < len(lines) else None, expected)
        self.assertEqual(len(lines), len(EXPECTED), lines)
        self.assertEqual(drive.read("CODE.TXT").strip(), b"0")
        with open(drive.find("SUB") + "/DATA.TXT", "rb") as f:
            self.assertEqual(f.read(), b"0123456789", "the file as written, the seeks only moved")


if __name__ == "__main__":
    unittest.main()
