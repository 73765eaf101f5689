"""PARLOTEX.COM in DOSBox, held to the same scenarios and screens as the virtual PC.

Each scenario of tests/screens runs in one DOSBox session: KEYFEED.COM (the key feeder,
resident below PARLOTEX), PARLOTEX.COM, then FOREGRND.COM, the foreground program, which
shows the scenario's foreground screen and reads keys. The feeder dumps the screen at the
key read after each `expect`, and the program records every key it receives.

With PARLOTEX_RECORD_SCREENS=1 a missing expected screen is written from what DOSBox
showed (as NAME.screen), for review; the test still fails.
"""
import os
import struct
import unittest

import dosbox
import feeder
import screens


class ScenarioRun:
    """One DOSBox session of a scenario, and what it left on drive C:."""

    def __init__(self, name, before=()):
        self.scenario = screens.Scenario(name)
        self.drive = dosbox.Drive()
        for program in ("KEYFEED.COM", "DEVICES.COM", "PARLOTEX.COM", "FOREGRND.COM", *before):
            self.drive.add(dosbox.built(program))
        script, self.expected = feeder.feeder_script(self.scenario.steps)
        self.drive.write("KEYS.BIN", script)
        if self.scenario.foreground:
            self.drive.write("SCREEN.BIN", feeder.foreground_file(self.scenario.foreground))
        for name, source in self.scenario.files_before:
            self.drive.write(name, screens.file_bytes(source))
        tail = " 10" if self.scenario.read_function == 0x10 else ""
        if self.scenario.video_mode is not None:
            tail += f" M{self.scenario.video_mode:X}"
        devices = [f"DEVICES.COM {' '.join(self.scenario.off_line)}"] if self.scenario.devices else []
        dump = ["DEVICES.COM D"] if self.scenario.devices else []
        self.drive.run(["KEYFEED.COM", *devices, *before, f"PARLOTEX.COM {self.scenario.parlotex_tail}",
                        f"FOREGRND.COM{tail}", *dump])

    def raw_dump(self, number):
        name = f"SCREEN{number:02d}.BIN"
        return self.drive.read(name) if self.drive.exists(name) else None

    def dump(self, number):
        data = self.raw_dump(number)
        return screens.screen_from_dump(data) if data else None

    def shape(self, number):
        return screens.cursor_shape_from_dump(self.raw_dump(number))

    def received(self):
        return feeder.received_keys(self.drive)

    def remove(self):
        self.drive.remove()


class ScenarioChecks:
    """What a scenario's run must show, on any machine whose run (`run_scenario`) tells
    the screen at each expect, the cursor shape, the keys received and drive C:'s files."""

    def check_scenario(self, name):
        run = self.run_scenario(name)
        self.addCleanup(run.remove)
        for number, expected_name in enumerate(run.expected, 1):
            with self.subTest(screen=number, expected=expected_name):
                actual = run.dump(number)
                self.assertIsNotNone(actual, f"no screen was dumped at expect {expected_name}")
                path = os.path.join(screens.SCREENS, expected_name + ".screen")
                if not os.path.exists(path):
                    if os.environ.get("PARLOTEX_RECORD_SCREENS") == "1":
                        with open(path, "w", encoding="utf-8") as f:
                            f.write(actual.text())
                    self.fail(f"no expected screen {expected_name}; the machine showed:\n{actual.text()}")
                expected = screens.load_screen(expected_name)
                self.assertTrue(actual == expected,
                                f"screen {number} is not {expected_name}:\n"
                                f"{actual.differences(expected)}\nwhole screen:\n{actual.text()}")
                shape = run.scenario.shapes[number - 1]
                if shape is not None:
                    self.assertEqual(f"{run.shape(number):04X}",
                                     f"{shape:04X}", "cursor shape")
        if run.scenario.receives is not None:
            received = run.received()
            self.assertIsNotNone(received, "the foreground program did not finish")
            self.assertEqual([f"{k:04X}" for k in received],
                             [f"{k:04X}" for k in run.scenario.receives])
        for kind, outputs in (("PRINTER", run.scenario.printed), ("SERIAL", run.scenario.sent)):
            for unit, source in outputs:
                with self.subTest(device=f"{kind}{unit}"):
                    self.assertEqual(run.drive.read(f"{kind}{unit}.OUT"), screens.file_bytes(source))
        if run.scenario.spoken:
            with self.subTest(device="speech"):
                log = run.drive.read("SPEECH.OUT")
                self.assertEqual(screens.speech_record(log),
                                 screens.file_bytes(run.scenario.spoken).decode("latin-1"))
                # The presence query's CX is the segment of the header, 100h into PARLOTEX's
                # program segment prefix.
                parlotex = struct.unpack("<4H", run.drive.read("PRESENCE.BIN")[:8])[2] - 0x10
                self.assertEqual({f"{process:04X}" for _, process, _ in screens.speech_events(log)},
                                 {f"{parlotex:04X}"}, "the processes whose handles the device used")
        for name, source in run.scenario.files_after:
            with self.subTest(file=name):
                self.assertTrue(run.drive.exists(name), f"C:\\{name} was not written")
                self.assertEqual(run.drive.read(name), screens.file_bytes(source),
                                 f"C:\\{name} does not hold the bytes of {source}")


class ScenariosInDosbox(ScenarioChecks, unittest.TestCase):
    run_scenario = staticmethod(ScenarioRun)


def add_scenario_tests(test_class, names):
    for name in names:
        setattr(test_class, f"test_{name}", lambda self, n=name: self.check_scenario(n))


add_scenario_tests(ScenariosInDosbox, screens.scenarios())


class ScenariosUnderServicesThatChangeUpperHalves(ScenarioChecks, unittest.TestCase):
    """Scenarios with UPPER32.COM resident below PARLOTEX: every int 10h, 16h and 21h
    comes back with the upper halves of the 32-bit registers changed, as under some video
    BIOSes; the compiled code keeps values there across its calls."""
    run_scenario = staticmethod(lambda name: ScenarioRun(name, before=("UPPER32.COM",)))


add_scenario_tests(ScenariosUnderServicesThatChangeUpperHalves, ["road", "speech", "sender"])

if __name__ == "__main__":
    unittest.main()
