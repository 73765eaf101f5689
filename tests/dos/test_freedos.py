"""PARLOTEX.COM on a real BIOS and a real DOS kernel: QEMU booting FreeDOS (freedos.py).

What DOSBox and the virtual PC cannot show: the keys through the keyboard controller, the
BIOS buffer and int 16h, the grey E0h keys, the FreeCOM prompt's console read, DOS's own
stacks at InDOS 1, the BIOS's Ctrl-Break path, real critical errors, a disk that fills, a
real device driver loaded by CONFIG.SYS (ST.SYS) and the real parallel and serial ports.
"""
import os
import re
import shutil
import tempfile
import unittest

import dosbox
import feeder
import freedos
import screens
import test_scenarios

MENU_BOTTOM = "<esc>═exits"
BUSY = "DOS BUSY!!! "


def programs(*names):
    return [(dosbox.built(name), name) for name in names]


def screen_after_the_last_key(machine):
    """The screen once the menu has done all it does for the keys typed so far: it reads
    the next key (a cursor move right) only then."""
    machine.keys("kp_6")
    return machine.screen()


class OnFreedos(unittest.TestCase):
    """Boots a machine for the test, with PARLOTEX resident, and ends it afterwards."""

    def boot(self, *, before=(), tail="RUN", files=(), contents=None, after=("CLS",),
             extra_programs=(), second_floppy=None, drivers=()):
        names = ["PARLOTEX.COM", *extra_programs, *drivers] + [
            line.split()[0] for line in before if line.split()[0].endswith(".COM")]
        machine = freedos.Machine(files=programs(*dict.fromkeys(names)) + list(files),
                                  autoexec=[*before, f"PARLOTEX.COM {tail} > NUL", *after],
                                  second_floppy=second_floppy, drivers=drivers)
        self.addCleanup(machine.remove)
        for name, data in (contents or {}).items():
            machine.write(name, data)
        machine.start()
        machine.wait_prompt()
        return machine

    def open_menu(self, machine):
        """Opens the menu; returns the screen once it is whole (the cursor then one right)."""
        machine.keys("alt-m")
        machine.wait_text(MENU_BOTTOM)
        return screen_after_the_last_key(machine)

    def close_menu(self, machine):
        machine.keys("esc")
        return machine.wait_for(lambda s: MENU_BOTTOM not in freedos.screen_text(s), "the menu closed")

    def assert_restored(self, machine, before):
        """Waits for the screen to be as it was before the pop-up, cell for cell."""
        try:
            machine.wait_for(lambda s: s == before, "the screen as before", timeout=5)
        except freedos.MachineTimeout:
            after = machine.screen()
            self.fail("the screen is not as it was before the pop-up:\n"
                      f"{after.differences(before)}\n{freedos.shown_rows(after)}")


def menu_row(screen, row):
    return screen.row_text(row)


class AtThePrompt(OnFreedos):
    def test_the_menu_opens_over_the_prompt_with_the_busy_warning_and_every_cell_comes_back(self):
        machine = self.boot(after=("CLS", "DIR"))
        before = machine.screen()
        menu = self.open_menu(machine)
        self.assertTrue(menu_row(menu, 4).startswith(BUSY), freedos.shown_rows(menu))
        self.assertEqual(menu_row(menu, 0)[:5], "Read\u2550")
        machine.keys("esc")
        self.assert_restored(machine, before)
        machine.run("ECHO still here")
        self.assertIn("still here", freedos.screen_text(machine.screen()))

    def test_alt_r_reads_a_file_and_alt_w_appends_the_text_rows_to_another(self):
        machine = self.boot(files=[(os.path.join(screens.FILES, "read.txt"), "READ.TXT")])
        self.open_menu(machine)
        machine.keys("kp_8", "home")
        machine.type("read.txt")
        machine.keys("alt-r")
        shown = screen_after_the_last_key(machine)
        self.assertIn("Line 01 of READ.TXT", menu_row(shown, 1), freedos.shown_rows(shown))
        machine.keys("kp_8", "home", "home")
        machine.type("out.txt")
        machine.keys("alt-w")
        rows = [menu_row(shown, row) for row in (1, 2, 3)]
        self.close_menu(machine)
        machine.run("ECHO done")
        machine.stop()
        self.assertEqual(machine.read("OUT.TXT"),
                         b"".join(row.rstrip(" ").encode("cp437") + b"\r\n" for row in rows))

    def test_ctrl_break_in_the_menu_leaves_the_command_line_being_typed(self):
        machine = self.boot()
        machine.type("ECHO ab")
        self.open_menu(machine)
        machine.keys("ctrl-pause")
        self.close_menu(machine)
        shown = machine.run("c")
        self.assertIn("abc", [shown.row_text(r).strip() for r in range(screens.ROWS)],
                      freedos.shown_rows(shown))
        self.assertNotIn("^C", freedos.screen_text(shown))


class GreyKeys(OnFreedos):
    """The grey E0h keys edit in the menu as the keypad's do, and reach the program with
    their E0h mark through int 16h function 10h."""

    EDITS = ["up", "home", "right", "right", "delete", "end", "left", "left", "insert", "down",
             "pgdn", "pgup", "down"]

    def run_edits(self, grey):
        machine = self.boot(extra_programs=["FOREGRND.COM"],
                            contents={"SCREEN.BIN": feeder.foreground_file("foreground")})
        machine.type("FOREGRND.COM Q 10\r")
        foreground = screens.load_screen("foreground")
        machine.wait_for(lambda s: s == foreground, "the foreground screen")
        names = [name if grey else freedos.GREY_TO_KEYPAD[name] for name in self.EDITS]
        machine.keys(names[0])
        self.open_menu(machine)
        machine.type("abc")
        machine.keys(*names[1:])
        machine.type("X")
        menu = screen_after_the_last_key(machine)
        machine.keys("esc", names[0], "ctrl-q")
        machine.wait_prompt()
        machine.stop()
        return menu, feeder.received_keys(machine)

    def test_edit_as_the_keypad_keys_and_reach_the_program_marked(self):
        grey_menu, grey_received = self.run_edits(grey=True)
        keypad_menu, keypad_received = self.run_edits(grey=False)
        self.assertTrue(grey_menu == keypad_menu, f"{grey_menu.differences(keypad_menu)}\n"
                                                  f"{freedos.shown_rows(grey_menu)}")
        self.assertEqual([f"{k:04X}" for k in grey_received], ["48E0", "48E0"])
        self.assertEqual([f"{k:04X}" for k in keypad_received], ["4800", "4800"])


class InsideDosCalls(OnFreedos):
    """The menu over a program inside DOS: COPY CON reads CON with 3Fh (InDOS 1, on a DOS
    stack), and the critical-error prompt of a DIR B: on an empty drive."""

    def copy_con_around(self, machine, keys_in_menu):
        machine.type("COPY CON X.TXT\rhello\r")
        self.open_menu(machine)
        shown = None
        if keys_in_menu:
            machine.keys(*keys_in_menu)
            shown = screen_after_the_last_key(machine)
        self.close_menu(machine)
        machine.type("world\r")
        machine.keys("ctrl-z", "ret")
        machine.wait_prompt()
        machine.run("ECHO alive")
        machine.stop()
        self.assertEqual(machine.read("X.TXT"), b"hello\r\nworld\r\n")
        return shown

    def test_copy_con_goes_on_after_the_menu(self):
        self.copy_con_around(self.boot(), [])

    def test_copy_con_goes_on_after_a_file_key_that_is_refused_as_busy(self):
        machine = self.boot(files=[(os.path.join(screens.FILES, "read.txt"), "READ.TXT")])
        shown = self.copy_con_around(machine, ["kp_8", "home", *freedos.text_keys("read.txt"),
                                               "alt-r"])
        self.assertTrue(menu_row(shown, 4).startswith(BUSY), freedos.shown_rows(shown))
        self.assertNotIn("Line 01 of READ.TXT", freedos.screen_text(shown), "the file was not read")

    def test_critical_error_prompt_refuses_the_file_keys_as_busy_and_takes_fail_afterwards(self):
        machine = self.boot(files=[(os.path.join(screens.FILES, "read.txt"), "READ.TXT")])
        machine.type("DIR B:\r")
        machine.wait_text("(F)ail?")
        self.open_menu(machine)
        machine.keys("kp_8", "home", *freedos.text_keys("read.txt"), "alt-r")
        shown = screen_after_the_last_key(machine)
        self.close_menu(machine)
        machine.type("f")
        machine.wait_prompt()
        machine.run("ECHO alive")
        self.assertIn("alive", freedos.screen_text(machine.screen()))
        self.assertTrue(menu_row(shown, 4).startswith(BUSY), freedos.shown_rows(shown))
        self.assertNotIn("Line 01 of READ.TXT", freedos.screen_text(shown), "the file was not read")


class ProcessCalls(OnFreedos):
    """62h, 51h and 50h made from inside COPY CON's read of CON (3Fh, InDOS 1) answer
    rightly and leave the read going on: they need no DOS stack."""

    def test_answer_inside_a_console_read_and_the_read_goes_on(self):
        machine = self.boot(extra_programs=["PSPPROBE.COM"], after=("PSPPROBE.COM", "CLS"))
        machine.type("COPY CON X.TXT\rhel")
        machine.keys("alt-z")
        machine.type("lo\r")
        machine.keys("ctrl-z", "ret")
        machine.wait_prompt()
        shown = freedos.screen_text(machine.run("PSPPROBE.COM D"))
        line = next((row for row in shown.splitlines() if row.startswith("PSPPROBE n=")), "")
        found = dict(re.findall(r"(\w+)=([0-9A-F]{4})", line))
        self.assertTrue(found, shown)
        self.assertEqual((found["n"], found["indos"]), ("0001", "0001"), shown)
        self.assertEqual(found["62"], found["51"], "62h and 51h name the same process")
        self.assertEqual(found["set"], found["own"], "51h after 50h names the process set")
        self.assertEqual(found["back"], found["51"], "51h after 50h back names the first again")
        machine.stop()
        self.assertEqual(machine.read("X.TXT"), b"hello\r\n")


class BatchFile(OnFreedos):
    def test_at_pause_ctrl_break_in_the_menu_does_not_end_the_batch(self):
        machine = self.boot(contents={"P.BAT": b"@ECHO OFF\r\nPAUSE\r\nECHO after the pause\r\n"})
        machine.type("P\r")
        machine.wait_text("Press any key")
        self.open_menu(machine)
        machine.keys("ctrl-pause")
        self.close_menu(machine)
        machine.type("x")
        shown = machine.wait_prompt()
        self.assertIn("after the pause", freedos.screen_text(shown), freedos.shown_rows(shown))
        self.assertNotIn("Terminate batch", freedos.screen_text(shown))


class TalkMode(OnFreedos):
    def test_speaks_the_lines_and_a_ctrl_break_typed_there_is_the_programs(self):
        foreground = screens.load_screen("foreground")
        batch = b"BREAK OFF\r\nFOREGRND.COM Q\r\nDEVICES.COM D\r\n"
        machine = self.boot(before=["DEVICES.COM"], extra_programs=["FOREGRND.COM"],
                            contents={"SCREEN.BIN": feeder.foreground_file("foreground"),
                                      "T.BAT": batch})
        machine.type("T\r")
        machine.wait_for(lambda s: s == foreground, "the foreground screen")
        menu = self.open_menu(machine)
        self.assertEqual(menu_row(menu, 4)[36:38], "\u2550\u2550", "the speech device is open")
        machine.keys("f10")
        machine.wait_for(lambda s: s == foreground, "TALK mode over the foreground")
        machine.keys("alt-l", "a", "alt-a", "ctrl-pause")
        shown = machine.wait_for(lambda s: "Terminate batch" in freedos.screen_text(s)
                                 or freedos.PROMPT in freedos.screen_text(s), "the program's end")
        if "Terminate batch" in freedos.screen_text(shown):
            machine.keys("n")
        machine.wait_prompt()
        machine.stop()
        self.assertEqual(feeder.received_keys(machine), screens.parse_keys(['"a"']))
        row = foreground.cursor[0]
        # Alt-L the cursor's row, Alt-A the rows from the top down to it
        spoken = [foreground.row_text(r).strip(" ").encode("cp437") + b"\r\n"
                  for r in (row, *range(row + 1))]
        writes = [data for kind, _, data in screens.speech_events(machine.read("SPEECH.OUT"))
                  if kind == "write"]
        self.assertEqual(writes, spoken)


class SpeechDriver(OnFreedos):
    """The speech device as a real DOS driver, ST.SYS (DEVICE= in CONFIG.SYS), which takes
    open and close requests and passes on what it is sent to COM1. At the prompt DOS is
    inside its console read and the CON driver's request is live: the menu and TALK mode
    reach the driver from DOS's idle call, so every key typed afterwards reaches the
    shell, COPY CON and a program reading standard input with 3Fh unchanged."""

    def speech(self, machine):
        """What the driver was sent, once the machine has ended: DOS writes to a device in
        cooked mode a byte per request, so the writes in a row are joined."""
        machine.stop()
        events = []
        for kind, _, data in screens.speech_events(machine.port_output("COM1")):
            if kind == "write" and events and events[-1][0] == "write":
                events[-1] = ("write", events[-1][1] + data)
            else:
                events.append((kind, data))
        return events

    def test_the_menu_over_the_prompt_opens_speaks_and_closes_and_the_shell_gets_every_key(self):
        machine = self.boot(drivers=["ST.SYS"])
        menu = self.open_menu(machine)
        self.assertEqual(menu_row(menu, 4)[36:38], "\u2550\u2550", freedos.shown_rows(menu))
        machine.keys("kp_8", "home", "home", *freedos.text_keys("st"), "kp_2", "home", "alt-l")
        spoken = menu_row(screen_after_the_last_key(machine), 1).strip(" ").encode("cp437") + b"\r\n"
        self.close_menu(machine)
        shown = machine.run("echo typed after the menu")
        self.assertIn("typed after the menu", [shown.row_text(r).strip() for r in range(screens.ROWS)],
                      freedos.shown_rows(shown))
        self.assertNotIn("Bad command", freedos.screen_text(shown))
        self.assertEqual(self.speech(machine),
                         [("open", b""), *[("ioctl", text) for text in (b"SV2", b"ENG", b"TTD", b"CRE", b"FLU")],
                          ("write", spoken), ("close", b"")])

    def test_talk_keys_at_the_prompt_then_copy_con_and_a_standard_input_reader_get_every_key(self):
        machine = self.boot(drivers=["ST.SYS"], extra_programs=["FOREGRND.COM"])
        machine.run("echo hello")
        self.open_menu(machine)
        machine.keys("f10")
        machine.wait_for(lambda s: MENU_BOTTOM not in freedos.screen_text(s), "TALK mode")
        talk_screen = machine.screen()
        machine.keys("alt-l", "alt-a", "alt-b", "alt-s")
        machine.run("echo typed after talk")
        machine.type("COPY CON X.TXT\rhello\r")
        self.open_menu(machine)
        self.close_menu(machine)
        machine.type("world\r")
        machine.keys("ctrl-z", "ret")
        machine.wait_prompt()
        machine.type("FOREGRND.COM H\r")
        self.open_menu(machine)
        self.close_menu(machine)
        machine.type("abc\r")
        machine.keys("ctrl-z", "ret")
        machine.wait_prompt()
        self.open_menu(machine)
        self.close_menu(machine)
        shown = machine.run("echo typed after the last menu")
        for text in ("typed after talk", "typed after the last menu"):
            self.assertIn(text, [shown.row_text(r).strip() for r in range(screens.ROWS)],
                          freedos.shown_rows(shown))
        events = self.speech(machine)
        self.assertEqual(machine.read("X.TXT"), b"hello\r\nworld\r\n")
        self.assertEqual(feeder.received_keys(machine), list(b"abc\r\n"))
        row = talk_screen.cursor[0]
        lines = {r: talk_screen.row_text(r).strip(" ").encode("cp437") + b"\r\n" for r in range(screens.ROWS)
                 if talk_screen.row_text(r).strip(" ")}
        rows = [row, *range(row + 1), *range(row, screens.ROWS), *range(screens.ROWS)]  # L, A, B, S
        opened = [("open", b""), *[("ioctl", text) for text in (b"SV2", b"ENG", b"TTD", b"CRE", b"FLU")]]
        # TALK mode ended inside COPY CON, where DOS could not be called: its handle is
        # closed at the next opening of the device, at the prompt.
        self.assertEqual(events, [*opened, ("write", b"".join(lines[r] for r in rows if r in lines)),
                                  ("close", b""), *opened, ("close", b"")])


class RealPorts(OnFreedos):
    """A line sent to p1 and to s1 goes through the BIOS to QEMU's parallel and serial
    ports byte for byte, its slash escapes turned into control characters."""

    def test_p1_and_s1_reach_the_ports(self):
        machine = self.boot()
        self.open_menu(machine)
        machine.keys("f9", "home", *freedos.text_keys("ATDT555/M"), "kp_8", "home", "home",
                     *freedos.text_keys("s1"), "kp_2", "alt-l")
        machine.keys("kp_8", "home", "delete", "delete", *freedos.text_keys("p1"), "kp_2", "kp_2", "home",
                     *freedos.text_keys("skip /[E//x/`y"), "home", *["kp_6"] * 5, "alt-p")
        screen_after_the_last_key(machine)
        self.close_menu(machine)
        machine.stop()
        self.assertEqual(machine.port_output("COM1"), b"ATDT555\r\r\n")
        self.assertEqual(machine.port_output("LPT1"), b"\x1bE/x y\r\n")


class SecondStart(OnFreedos):
    def test_reports_the_copy_in_memory_and_revives_a_stuck_one(self):
        machine = self.boot(extra_programs=["PXPOKE.COM"])
        shown = machine.run("PARLOTEX.COM RUN")
        self.assertIn("You don't have to do it, PARLOTEX is already in memory",
                      freedos.screen_text(shown))
        machine.run("CLS")
        machine.run("PXPOKE.COM 3 1")
        machine.keys("alt-m")
        machine.type("\r")
        shown = machine.wait_prompt()
        self.assertNotIn(MENU_BOTTOM, freedos.screen_text(shown), "a stuck copy opens no menu")
        shown = machine.run("PARLOTEX.COM RUN")
        self.assertIn("PARLOTEX.EXE was deactivated due to disk error.", freedos.screen_text(shown))
        self.assertIn("It is now reactivated and will pop up.", freedos.screen_text(shown))
        self.open_menu(machine)
        self.close_menu(machine)


class FullDisk(OnFreedos):
    def test_alt_w_says_disk_full_and_leaves_the_file_as_it_was(self):
        folder = tempfile.mkdtemp(prefix="parlotex-full-")
        self.addCleanup(shutil.rmtree, folder, True)
        contents = b"kept as it was\r\n" * 64  # one whole cluster
        disk = freedos.full_floppy(folder, {"OUT.TXT": contents})
        machine = self.boot(second_floppy=disk)
        self.open_menu(machine)
        machine.keys("kp_8", "home", "home", *freedos.text_keys("b:out.txt"), "alt-w")
        shown = machine.wait_text("Disk full! \u2550")
        self.assertTrue(menu_row(shown, 4).startswith("Disk full! \u2550"), freedos.shown_rows(shown))
        self.close_menu(machine)
        machine.run("ECHO alive")
        machine.stop()
        self.assertEqual(freedos.read_file(disk, "OUT.TXT"), contents)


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
            machine.write("SCREEN.BIN", feeder.foreground_file(scenario.foreground))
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
        return feeder.received_keys(self.drive)

    @property
    def expected(self):
        return [value for kind, value in self.scenario.steps if kind == "expect"]

    def remove(self):
        self.drive.remove()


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


def _add_scenario_tests():
    typable = keyboard_scenarios()
    test_scenarios.add_scenario_tests(ScenariosOnFreedos, typable)
    for name in set(screens.scenarios()) - set(typable):
        setattr(ScenariosOnFreedos, f"test_{name}", lambda self: self.skipTest(
            "its keys cannot all be typed on a keyboard, or it names a file on drive C:"))


_add_scenario_tests()

if __name__ == "__main__":
    unittest.main()
