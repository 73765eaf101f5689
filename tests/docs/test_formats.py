"""The manual as it is shipped: PARLOTEX.DOC readable with DOS TYPE, the man page clean
under man and groff, and the sample configuration file shown in the manual unchanged."""
import os
import re
import shutil
import subprocess
import unittest
from xml.etree import ElementTree

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ManualForDos(unittest.TestCase):
    def setUp(self):
        self.doc = read(os.path.join(BUILD, "PARLOTEX.DOC"))

    def test_every_line_ends_in_cr_lf_and_fits_in_79_columns(self):
        self.assertTrue(self.doc.endswith(b"\r\n"))
        lines = self.doc[:-2].split(b"\r\n")
        for number, line in enumerate(lines, 1):
            self.assertNotIn(b"\n", line, f"line {number} has a bare LF")
            self.assertNotIn(b"\r", line, f"line {number} has a bare CR")
            self.assertLessEqual(len(line), 79, f"line {number}: {line!r}")

    def test_bytes_are_code_page_437_text_without_control_characters(self):
        controls = sorted({b for b in self.doc if b < 0x20 and b not in (0x0D, 0x0A) or b == 0x7F})
        self.assertEqual(controls, [], "control bytes in PARLOTEX.DOC")
        # The help listing's frame is drawn with the code page's own bytes, not UTF-8.
        self.assertIn(b"\xc9" + b"\xcd" * 27 + b"PARLOTEX\xcdhelp\xcdlist", self.doc)
        self.assertNotIn("═".encode("utf-8"), self.doc)

    def test_pictures_appear_as_screen_text(self):
        text = self.doc.decode("cp437")
        self.assertIn("Read═", text)
        self.assertIn("TALK═<esc>═exits", text)


class ManPage(unittest.TestCase):
    def setUp(self):
        self.page = os.path.join(BUILD, "docs", "parlotex.1")

    def test_man_reports_no_warnings(self):
        if not shutil.which("man"):
            self.skipTest("man is not installed")
        result = subprocess.run(["man", "--warnings", "-l", self.page], capture_output=True,
                                env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr.decode(), "")
        self.assertIn(b"PARLOTEX", result.stdout)

    def test_groff_reports_no_warnings(self):
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", self.page], capture_output=True)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))


    def test_environment_names_every_setting_the_host_reads(self):
        """Names the host's sources read: whole ones ("PARLOTEX_SOCKET") and the stems put
        after the prefix ("DRIVE_" + letter); each is in the man page's ENVIRONMENT and in
        the manual's Linux settings."""
        source = ""
        folder = os.path.join(SOURCE, "host", "terminal")
        for directory, _subfolders, names in sorted(os.walk(folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(directory, name), encoding="utf-8") as f:
                        source += f.read()
        code = re.sub(r"//[^\n]*", "", source)
        names = set(re.findall(r'"(PARLOTEX_[A-Z0-9_]+)"', code))
        names |= {"PARLOTEX_" + stem for stem in re.findall(r'settingPrefix\)? \+ "([A-Z0-9_]+)"', code)}
        names.discard("PARLOTEX_")
        self.assertGreaterEqual(len(names), 5, names)
        with open(self.page, encoding="ascii") as f:
            page = f.read().replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
        environment = page.split(".SH ENVIRONMENT")[1].split(".SH ")[0]
        with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
            manual = f.read().split("## Linux settings")[1].split("\n## ")[0]
        for name in sorted(names):
            with self.subTest(setting=name):
                self.assertRegex(environment, r"\b" + name, "the man page's ENVIRONMENT")
                self.assertRegex(manual, r"\b" + name, "the manual's Linux settings")


class Pictures(unittest.TestCase):
    def test_the_manuals_source_shows_the_pictures_the_program_draws(self):
        # So that a repository browser shows them beside docs/manual.md.
        for name in ("menu", "talk", "preview"):
            with self.subTest(picture=name):
                drawn = read(os.path.join(BUILD, "docs", "pictures", name + ".svg"))
                self.assertEqual(read(os.path.join(SOURCE, "docs", "pictures", name + ".svg")), drawn,
                                 f"the program draws docs/pictures/{name}.svg otherwise now: copy it from "
                                 f"{BUILD}/docs/pictures")

    def test_each_picture_is_an_svg_image_of_screen_cells(self):
        for name in ("menu", "talk", "preview"):
            root = ElementTree.parse(os.path.join(BUILD, "docs", "pictures", name + ".svg")).getroot()
            self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg", name)
            self.assertTrue(root.findall("{http://www.w3.org/2000/svg}text"), name)


COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "grey", "dark grey",
           "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"]


class AttributeTable(unittest.TestCase):
    def test_each_attribute_has_the_colours_the_manual_names(self):
        with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
            table = f.read().split("| Attribute | Colours |")[1].split("\n\n")[0]
        rows = re.findall(r"^\| (\d+) \| ([a-z ]+) on ([a-z ]+?)(, blinking)?( \(.*\))? \|$", table, re.MULTILINE)
        self.assertGreaterEqual(len(rows), 8)
        for value, foreground, background, blinking, _ in rows:
            with self.subTest(attribute=value):
                attribute = int(value)
                self.assertEqual(COLOURS[attribute & 0x0F], foreground)
                self.assertEqual(COLOURS[(attribute >> 4) & 0x07], background)
                self.assertEqual(bool(attribute & 0x80), bool(blinking))


# The kinds of fenced block the manual's tests read (tests/manual, tests/docs), and "" for
# text that is only shown (a synopsis).
EXAMPLE_KINDS = {"dos-example", "settings-example", "stamp-example", "menu-example", "parlotex-config",
                 "linux-example", "terminal-example", "dos-session", "autoexec", "linux-install"}


class FencedBlocks(unittest.TestCase):
    def test_each_block_is_of_a_kind_the_tests_read_and_its_closing_fence_stands_alone(self):
        with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
                lines = f.read().split("\n")
        fences = [(number, line[3:]) for number, line in enumerate(lines, 1) if line.startswith("```")]
        self.assertEqual(len(fences) % 2, 0, "a block is left open")
        for (opening, info), (closing, after) in zip(fences[::2], fences[1::2]):
            kind = info.split()[0] if info.split() else ""
            self.assertIn(kind, EXAMPLE_KINDS | {""}, f"manual.md line {opening}")
            self.assertEqual(after, "", f"manual.md line {closing}: text after the closing fence")
            if kind == "":  # only a synopsis goes untested
                for line in lines[opening:closing - 1]:
                    self.assertRegex(line, r"^(PARLOTEX|parlotex) (\[|--)", f"manual.md line {opening}")


class SampleConfigurationFile(unittest.TestCase):
    def test_the_manual_shows_the_shipped_file_byte_for_byte(self):
        with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
            blocks = re.findall(r"^```parlotex-config\n(.*?)^```", f.read(), re.MULTILINE | re.DOTALL)
        self.assertEqual(len(blocks), 1, "the manual shows the sample file once")
        shipped = read(os.path.join(SOURCE, "docs", "PARLOTEX"))
        self.assertEqual(blocks[0].replace("\n", "\r\n").encode("ascii"), shipped)

    def test_the_shipped_file_has_cr_lf_line_ends_only(self):
        shipped = read(os.path.join(SOURCE, "docs", "PARLOTEX"))
        self.assertEqual(shipped.count(b"\n"), shipped.count(b"\r\n"))
        self.assertEqual(shipped.count(b"\r"), shipped.count(b"\r\n"))
        self.assertTrue(100 <= len(shipped) <= 10000)


if __name__ == "__main__":
    unittest.main()
