"""The real-mode start-up and platform services in DOSBox, without PARLOTEX itself."""
import unittest

import dosbox


class StartupInDosbox(unittest.TestCase):
    def test_program_prints_sees_its_tail_and_ends_with_its_exit_code(self):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        drive.add(dosbox.built("SMOKE.COM"))
        drive.run(["SMOKE.COM one two > OUT.TXT", *dosbox.exit_code_lines("CODE.TXT")])
        self.assertEqual(drive.read("OUT.TXT").decode("ascii").splitlines(), [
            "PARLOTEX real-mode start-up",
            "uninitialised data: zero",
            "video mode 03 columns 50",
            "command tail: one two",
        ])
        self.assertEqual(drive.read("CODE.TXT").strip(), b"7")


if __name__ == "__main__":
    unittest.main()
