"""The processor check of PARLOTEX.COM: everything DOS runs before it knows the machine is
a 386 must be 8086 code. No machine we have runs an 8086 or a 286 (DOSBox's processor is
always a 386 or later), so the check's own code is read back from the built image: the
jumps from 100h to the start-up, the test of the FLAGS bits, and the path that prints the
message and exits, disassembled as 8086 code, may hold nothing an 8086 does not know.
"""
import subprocess
import unittest

import dosbox

IMAGE_ORIGIN = 0x100
EIGHTY_EIGHTY_SIX = {"pushf", "popf", "push", "pop", "and", "cmp", "test", "je", "jne", "jz",
                     "jnz", "mov", "jmp", "int"}


def disassembled(start, stop):
    """(bytes, mnemonic) of each instruction of PARLOTEX.COM from start to stop, 8086 code."""
    out = subprocess.run(["objdump", "-D", "-b", "binary", "-m", "i8086",
                          f"--start-address={start - IMAGE_ORIGIN}",
                          f"--stop-address={stop - IMAGE_ORIGIN}", dosbox.built("PARLOTEX.COM")],
                         check=True, capture_output=True, text=True).stdout
    instructions = []
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[0].strip().endswith(":"):
            instructions.append((fields[1].strip(), fields[2].split()[0]))
    return instructions


class ProcessorCheck(unittest.TestCase):
    def test_the_entry_jumps_lead_to_the_start_up(self):
        with open(dosbox.built("PARLOTEX.COM"), "rb") as f:
            image = f.read(0x11)
        self.assertEqual(image[0:2], b"\xEB\x0C", "a short jump over the 14-byte header")
        self.assertEqual(image[0x0E], 0xE9, "a near jump, 16-bit displacement")
        target = 0x111 + int.from_bytes(image[0x0F:0x11], "little")
        self.assertEqual(target, dosbox.symbol("PARLOTEX.COM", "programStart")[0])

    def test_the_check_and_its_message_path_are_8086_code(self):
        symbol = lambda name: dosbox.symbol("PARLOTEX.COM", name)[0]
        for start, stop in (("programStart", "processorChecked"), ("notA386", "needs386Text")):
            with self.subTest(start=start):
                instructions = disassembled(symbol(start), symbol(stop))
                self.assertGreater(len(instructions), 3)
                for code, mnemonic in instructions:
                    self.assertIn(mnemonic, EIGHTY_EIGHTY_SIX, f"{code}: {mnemonic}")
                    self.assertNotIn(code[:2], ("66", "67"), f"{code}: a 386 size prefix")

    def test_the_check_gives_the_flags_back_as_dos_started_the_program(self):
        # Its test leaves FLAGS at 7002h (interrupts off, NT and IOPL set); the flags
        # pushed first are popped last, on the way on to the 386 code.
        symbol = lambda name: dosbox.symbol("PARLOTEX.COM", name)[0]
        instructions = [mnemonic for _code, mnemonic in
                        disassembled(symbol("programStart"), symbol("processorChecked"))]
        self.assertEqual(instructions[0], "pushf")
        self.assertEqual(instructions[-1], "popf")
        depth = 0
        for mnemonic in instructions[1:-1]:
            depth += {"pushf": 1, "push": 1, "popf": -1, "pop": -1}.get(mnemonic, 0)
            self.assertGreaterEqual(depth, 0, "the entry flags are popped before the end")
        self.assertEqual(depth, 0, "what the test pushes it pops")


if __name__ == "__main__":
    unittest.main()
