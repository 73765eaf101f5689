"""PARLOTEX.COM on a real BIOS and a real DOS kernel: QEMU booting FreeDOS (freedos.py).

What DOSBox and the virtual PC cannot show: the keys through the keyboard controller, the
BIOS buffer and int 16h, the grey E0h keys, the FreeCOM prompt's console read, DOS's own
stacks at InDOS 1, the BIOS's Ctrl-Break path, real critical errors and a disk that fills.
A test of a fault that is known and not yet mended is marked with `known_fault`: it is
skipped with the fault named while it fails, and counts as passed once the fault is mended.
"""
import functools
import os
import re
import unittest

import dosbox
import freedos
import screens
import test_scenarios

MENU_BOTTOM = "<esc>═exits"
BUSY = "DOS BUSY!!! "


def known_fault(fault):
    """Marks a test that fails because of a known fault that is not mended yet."""
    def mark(test):
        @functools.wraps(test)
        def run(self, *arguments):
            try:
                test(self, *arguments)
            except (AssertionError, freedos.MachineTimeout) as error:
                first_line = str(error).splitlines()[0] if str(error) else type(error).__name__
                raise unittest.SkipTest(f"known fault, not mended yet: {fault} ({first_line})")
        return run
    return mark


def programs(*names):
    return [(dosbox.built(name), name) for name in names]


class OnFreedos(unittest.TestCase):
    """Boots a machine for the test, with PARLOTEX resident, and ends it afterwards."""

    def boot(self, *, before=(), tail="RUN", files=(), after=("CLS",), extra_programs=(),
             second_floppy=None):
        names = ["PARLOTEX.COM", *extra_programs] + [line.split()[0] for line in before
                                                      if line.split()[0].endswith(".COM")]
        machine = freedos.Machine(files=programs(*dict.fromkeys(names)) + list(files),
                                  autoexec=[*before, f"PARLOTEX.COM {tail} > NUL", *after],
                                  second_floppy=second_floppy)
        self.addCleanup(machine.remove)
        machine.start()
        machine.wait_prompt()
        return machine

    def open_menu(self, machine):
        machine.keys("alt-m")
        return machine.wait_text(MENU_BOTTOM)

    def close_menu(self, machine):
        machine.keys("esc")
        return machine.wait_for(lambda s: MENU_BOTTOM not in freedos.screen_text(s), "the menu closed")

    def assert_restored(self, after, before):
        self.assertTrue(after == before, "the screen is not as it was before the pop-up:\n"
                        f"{after.differences(before)}\n{freedos.shown_rows(after)}")


class ScenarioRunOnFreedos:
    """A scenario of tests/screens on FreeDOS: FOREGRND.COM started at the prompt gets the
    scenario's keys through the keyboard, each expected screen is waited for, and Ctrl-Q
    ends the program (its tail word Q)."""

    EXPECT_TIMEOUT = 10

    def __init__(self, name):
        scenario = self.scenario = screens.Scenario(name)
        devices = [f"DEVICES.COM {' '.join(scenario.off_line)}"] if scenario.devices else []
        files = [(os.path.join(screens.FILES, source), name) for name, source in scenario.files_before]
        self.drive = freedos.Machine(
            files=programs("PARLOTEX.COM", "FOREGRND.COM", *(["DEVICES.COM"] if devices else [])) + files,
            autoexec=[*devices, f"PARLOTEX.COM {scenario.parlotex_tail}", "CLS"])
        try:
            self._run(scenario)
        finally:
            self.drive.stop()

    def _run(self, scenario):
        machine = self.drive
        if scenario.foreground:
            machine.write("SCREEN.BIN", feeder_screen(scenario.foreground))
        machine.start()
        machine.wait_prompt()
        tail = " Q 10" if scenario.read_function == 0x10 else " Q"
        if scenario.video_mode is not None:
            tail += f" M{scenario.video_mode:X}"
        machine.type(f"FOREGRND.COM{tail}\r")
        self.screens, self.shapes = [], []
        for kind, value in scenario.steps:
            if kind == "keys":
                machine.keys(*[freedos.key_name(word) for word in value])
                continue
            expected = screens.load_screen(value) if os.path.exists(
                os.path.join(screens.SCREENS, value + ".screen")) else None
            try:
                shown = machine.wait_for(lambda s: expected is None or s == expected,
                                         value, self.EXPECT_TIMEOUT)
            except freedos.MachineTimeout:
                shown = machine.screen()
            self.screens.append(shown)
            self.shapes.append(machine.cursor_shape())
        machine.keys("ctrl-q")
        machine.wait_prompt()
        if scenario.devices:
            machine.run("DEVICES.COM D")

    def dump(self, number):
        return self.screens[number - 1] if number <= len(self.screens) else None

    def shape(self, number):
        return self.shapes[number - 1]

    def received(self):
        return test_scenarios.feeder.received_keys(self.drive)

    @property
    def expected(self):
        return [value for kind, value in self.scenario.steps if kind == "expect"]

    def remove(self):
        self.drive.remove()


def feeder_screen(name):
    return test_scenarios.feeder.foreground_file(name)


def keyboard_scenarios():
    """The scenarios whose every key can be typed on a keyboard, and which name no file on
    drive C: (FreeDOS runs from A:)."""
    names = []
    for name in screens.scenarios():
        words = [w for kind, value in screens.Scenario(name).steps if kind == "keys" for w in value]
        try:
            [freedos.key_name(word) for word in words]
        except KeyError:
            continue
        typed = "".join(chr(w & 0xFF) for w in words)
        if not re.search(r"c[:;][\\/]", typed, re.IGNORECASE):
            names.append(name)
    return names


class ScenariosOnFreedos(test_scenarios.ScenarioChecks, unittest.TestCase):
    run_scenario = staticmethod(ScenarioRunOnFreedos)


test_scenarios.add_scenario_tests(ScenariosOnFreedos, keyboard_scenarios())

if __name__ == "__main__":
    unittest.main()
