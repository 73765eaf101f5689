"""The configuration file's search and parse in DOSBox, run by CFGFIND.COM, which prints
what they leave: the file found in the current directory or along PATH, a refused file."""
import os
import unittest

import dosbox


def sample(device, line_end=b"\r\n"):
    """A file that sets the built-in defaults but for its speech device's name."""
    lines = [b"PX0000 DOSBox", b"----.----", b"----.----", b"----.---+", b"----.----",
             b"----.---+", b"----.----", b"----.---+", b"----.----",
             *[str(n).encode() for n in (25, 17, 19, 46, 0, 0, 38, 31, 30, 48,
                                         32, 20, 0, 0, 67, 68, 73, 81, 0, 0)],
             b"3", device, b"SV2 voice two", b"ENG'lish", b"the end"]
    return line_end.join(lines) + line_end


def found(path, device):
    return [f"configPath={path}", f"device={device}", "string=SV2", "string=ENG", "beep=on"]


class ConfigFileInDosbox(unittest.TestCase):
    def run_finder(self, files, commands):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        drive.add(dosbox.built("CFGFIND.COM"))
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(drive.folder, name)), exist_ok=True)
            drive.write(name, data)
        drive.run([*commands, *dosbox.exit_code_lines("C:\\CODE.TXT")])
        for name, data in files.items():
            with open(os.path.join(drive.folder, name), "rb") as f:
                self.assertEqual(f.read(), data, f"{name} is only read")
        return drive.read("OUT.TXT").decode("latin-1").splitlines(), drive.read("CODE.TXT").strip()

    def test_a_file_along_path(self):
        out, code = self.run_finder({"CFG/PARLOTEX": sample(b"pathdev")},
                                    ["SET PATH=Z:\\;C:\\NONE;C:\\CFG", "CFGFIND.COM > OUT.TXT"])
        self.assertEqual(out, found("C:\\CFG\\PARLOTEX", "pathdev"))
        self.assertEqual(code, b"0")

    def test_the_current_directory_comes_first_and_lf_line_ends_read_alike(self):
        out, code = self.run_finder(
            {"UTIL/PARLOTEX": sample(b"here", b"\n"), "CFG/PARLOTEX": sample(b"pathdev")},
            ["SET PATH=C:\\CFG", "CD UTIL", "C:\\CFGFIND.COM > C:\\OUT.TXT"])
        self.assertEqual(out, found("C:\\UTIL\\PARLOTEX", "here"))
        self.assertEqual(code, b"0")

    def test_an_empty_path_entry_ends_the_search(self):
        out, code = self.run_finder({"CFG/PARLOTEX": sample(b"pathdev")},
                                    ["SET PATH=Z:\\;;C:\\CFG", "CFGFIND.COM > OUT.TXT"])
        self.assertEqual(out, ["I cannot find the PARLOTEX file. Defaults used.",
                               "configPath=PARLOTEX", "device=st", "string=SV2", "string=ENG",
                               "string=TTD", "string=CRE", "string=FLU", "beep=on"])
        self.assertEqual(code, b"0")

    def test_a_refused_file_ends_with_its_message_and_exit_code_1(self):
        key_256 = sample(b"st").replace(b"\r\n46\r\n", b"\r\n256\r\n")
        out, code = self.run_finder({"PARLOTEX": key_256},
                                    ["CFGFIND.COM > OUT.TXT"])
        self.assertEqual(out, ["The redefinition key values are 0 - 255 only"])
        self.assertEqual(code, b"1")


if __name__ == "__main__":
    unittest.main()
