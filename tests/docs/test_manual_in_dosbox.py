"""The manual's command-line examples run with the real PARLOTEX.COM in DOSBox, read from
docs/manual.md: each command's output and exit code must be what the manual shows.

Examples that type keys (the hot-key finder) run on the virtual PC only (test_manual).
All commands go into one DOSBox session, the ones that leave PARLOTEX resident last."""
import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import dosbox  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PROMPT = "C:\\>PARLOTEX"


def manual_examples():
    """(line, info words, [(tail, expected lines, rest unchecked)]) of each dos-example."""
    with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
        text = f.read()
    examples = []
    for match in re.finditer(r"^```dos-example([^\n]*)\n(.*?)^```", text, re.MULTILINE | re.DOTALL):
        line = text.count("\n", 0, match.start()) + 1
        commands = []
        changes = []
        for row in match.group(2).split("\n")[:-1]:
            change = re.match(r"^» line (\d+) of C:\\PARLOTEX: (.*)$", row)
            if change and not commands:
                changes.append((int(change.group(1)), change.group(2)))
            elif row.startswith(PROMPT):
                commands.append([row[len(PROMPT):], [], False])
            elif row == "...":
                commands[-1][2] = True
            else:
                commands[-1][1].append(row.encode("cp437"))
        examples.append((line, match.group(1).split(), commands, changes))
    return examples


def changed_sample(changes):
    """The sample configuration file with the example's lines changed or "(removed)"."""
    with open(os.path.join(SOURCE, "docs", "PARLOTEX"), "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")[:-1]
    for number, text in changes:
        lines[number - 1] = text
    return "".join(line + "\r\n" for line in lines if line != "(removed)").encode("ascii")


def output_lines(data):
    lines = data.split(b"\r\n")
    return lines[:-1] if lines and lines[-1] == b"" else lines


class ManualExamplesInDosbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        examples = [e for e in manual_examples() if not any(w.startswith("keys=") for w in e[1])]
        examples.sort(key=lambda e: "resident" in e[1])
        cls.examples = examples
        cls.drive = dosbox.Drive()
        cls.drive.add(dosbox.built("PARLOTEX.COM"))
        # Each example runs in a directory of its own, with its configuration file if it
        # has one; PARLOTEX.COM is found along PATH.
        batch = ["PATH C:\\"]
        number = 0
        for index, (line, words, commands, changes) in enumerate(examples):
            folder = f"EX{index}"
            os.mkdir(os.path.join(cls.drive.folder, folder))
            if changes:
                cls.drive.write(os.path.join(folder, "PARLOTEX"), changed_sample(changes))
            batch.append(f"CD \\{folder}")
            for tail, _, _ in commands:
                number += 1
                batch.append(f"PARLOTEX{tail}>\\OUT{number}.TXT")
                batch += dosbox.exit_code_lines(f"\\CODE{number}.TXT")
        cls.drive.run(batch, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.drive.remove()

    def test_the_manual_has_command_examples_to_run(self):
        self.assertGreaterEqual(len(self.examples), 10)
        self.assertTrue(any("resident" in words for _, words, _, _ in self.examples))
        self.assertTrue(any(changes for _, _, _, changes in self.examples))

    def test_each_command_prints_what_the_manual_shows(self):
        number = 0
        for line, words, commands, _ in self.examples:
            exit_code = next((int(w[5:]) for w in words if w.startswith("exit=")), 0)
            for index, (tail, expected, rest_unchecked) in enumerate(commands):
                number += 1
                with self.subTest(line=line, command="PARLOTEX" + tail):
                    stays_resident = "resident" in words and index == 0
                    actual = output_lines(self.drive.read(f"OUT{number}.TXT"))
                    code = self.drive.read(f"CODE{number}.TXT").strip() if self.drive.exists(
                        f"CODE{number}.TXT") else b"none"
                    problems = []
                    shown = actual[:len(expected)] if rest_unchecked else actual
                    if shown != expected:
                        problems.append("printed:\n" + b"\n".join(actual).decode("cp437") +
                                        "\nthe manual shows:\n" + b"\n".join(expected).decode("cp437"))
                    if not stays_resident and code != str(exit_code).encode():
                        problems.append(f"exit code {code.decode()}, the manual says {exit_code}")
                    if problems:
                        self.fail(f"manual.md line {line}, PARLOTEX{tail}: " + "\n".join(problems))


def plain_blocks(marker):
    """The lines of each block marked `marker`."""
    with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
        text = f.read()
    return [m.group(1).split("\n")[:-1]
            for m in re.finditer(r"^```" + marker + r"\n(.*?)^```", text, re.MULTILINE | re.DOTALL)]


def sample_file():
    with open(os.path.join(SOURCE, "docs", "PARLOTEX"), "rb") as f:
        return f.read()


class InstallingAsTheManualShows(unittest.TestCase):
    """The installation typed at the prompt, from a diskette in A:, and the AUTOEXEC.BAT
    lines: each leaves PARLOTEX resident with the configuration file found along PATH, and a
    second start finds it."""

    def run_installation(self, lines, floppy=False):
        drive = dosbox.Drive()
        self.addCleanup(drive.remove)
        if floppy:
            diskette = os.path.join(drive.folder, "DISKETTE")
            os.mkdir(diskette)
            shutil.copy(dosbox.built("PARLOTEX.COM"), diskette)
            with open(os.path.join(diskette, "PARLOTEX"), "wb") as f:
                f.write(sample_file())
            lines = [f"mount a {diskette}"] + lines
        else:
            os.mkdir(os.path.join(drive.folder, "UTIL"))
            drive.add(dosbox.built("PARLOTEX.COM"), os.path.join("UTIL", "PARLOTEX.COM"))
            drive.write(os.path.join("UTIL", "PARLOTEX"), sample_file())
        # The last line starts PARLOTEX: its output is kept, then a second start's.
        lines = lines[:-1] + [lines[-1] + ">\\FIRST.TXT", "PARLOTEX RUN>\\SECOND.TXT"]
        drive.run(lines, timeout=60)
        return drive.read("FIRST.TXT"), drive.read("SECOND.TXT")

    def check(self, first, second):
        self.assertNotIn(b"I cannot find the PARLOTEX file", first, first.decode("cp437"))
        self.assertIn(b"PARLOTEX", first)  # the banner
        self.assertEqual(second, b"You don't have to do it, PARLOTEX is already in memory\r\n")

    def test_the_commands_typed_at_the_prompt(self):
        sessions = plain_blocks("dos-session")
        self.assertEqual(len(sessions), 1)
        prompt = "C:\\>"
        self.assertTrue(all(line.startswith(prompt) for line in sessions[0]), sessions[0])
        self.check(*self.run_installation([line[len(prompt):] for line in sessions[0]], floppy=True))

    def test_the_autoexec_lines(self):
        batches = plain_blocks("autoexec")
        self.assertEqual(len(batches), 1)
        self.check(*self.run_installation(batches[0]))


if __name__ == "__main__":
    unittest.main()
