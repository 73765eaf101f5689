"""The terminal host that nobody can see: the same steps in two tmux panes, one running
a shell directly and one running it under parlotex RUN, compared cell for cell with their
attributes (capture-pane -e, -N for the blanks a program wrote), their history (-S -) and
the pane's flags (cursor, alternate screen, keypad, mouse, insert, origin, wrap modes).

Each case is a row of CASES: the steps typed into both panes, the menu opened and closed
in the hosted one. Where the two panes cannot be the same, it is named here:
- the banner parlotex shows as it starts: both panes clear their screen and history
  before the first step;
- the menu's own rows and the cursor in them while it is open: meanwhile the rest of the
  screen and the history are compared;
- after a stop and fg, the shell's lines: the host cannot know what the shell wrote on
  the screen while it was stopped, so it paints the child's screen again, as a
  full-screen program does.
Every wait is for a state of the panes, never for a time."""

import difflib
import fcntl
import os
import re
import signal
import struct
import termios
import shlex
import shutil
import tempfile
import time
import unittest

from test_terminal_host import PARLOTEX, WAIT_SECONDS, Pane, descendants, wait_for_prompt

MENU_ROWS = 5
FLAGS = ("#{alternate_on} cursor #{cursor_x},#{cursor_y} #{cursor_flag} keypad #{keypad_flag} "
         "#{keypad_cursor_flag} mouse #{mouse_any_flag} #{mouse_sgr_flag} #{mouse_utf8_flag} "
         "#{mouse_standard_flag} #{mouse_button_flag} #{mouse_all_flag} insert #{insert_flag} "
         "origin #{origin_flag} wrap #{wrap_flag} history #{history_size} #{pane_width}x#{pane_height}")
# The cursor while the menu has it.
FLAGS_UNDER_MENU = FLAGS.replace("cursor #{cursor_x},#{cursor_y} #{cursor_flag} ", "")

ATTRIBUTE_LINE = r"printf '\033[2mDIM|\033[8mSECRET|\033[0m|\033[4;58;5;196mUL196|\033[0m|\033[53mOVER|\033[21mDBL\033[0m\n'"
DRAWN_LINES = [
    ATTRIBUTE_LINE, ATTRIBUTE_LINE, ATTRIBUTE_LINE, ATTRIBUTE_LINE, ATTRIBUTE_LINE,
    r"printf '\033[4:3;58:2::0:200:0mcurly\033[0m \033[38;5;208;48;2;10;20;30mrgb\033[0m \033[1;3;5;7;9mall\033[0m\n'",
    r"printf '\033(0lqqk\033(B ascii \033)0\016x\017 \033]8;;http://a.example/\033\\link\033]8;;\033\\\n'",
    r"printf 'red erase \033[41m\033[K\033[0m\nmiddle ab\033[44m\033[5X\033[0m\033[8Cend\n'",
    r"printf 'e\314\201 \346\227\245\346\234\254 wide\n'",
    r"printf 'still drawing lines: \033(0'",
]

# The steps: ("line", text, shown) types a line into both shells and waits for `shown`
# in both; ("keys", ...) sends keys to both, ("show", text) waits for text in both;
# ("menu",) opens the menu in the hosted pane and compares what it leaves uncovered,
# ("close",) closes it; ("resize", w, h), ("split",), ("zoom",) change both windows;
# ("prompt",) waits for the shell's prompt in both, so that nothing is typed ahead of it;
# ("compare",) waits for the two panes to be the same; ("screen",) for their screens to
# be the same and the hosted history to hold nothing of the menu; ("paste", bytes) pastes
# into both as tmux pastes (bracketed when the program asked for it); ("remember",) keeps
# the direct pane's screen; ("suspend", how) stops the foreground job of both shells with
# Ctrl-Z or with kill -TSTP, and waits for the shell's report; ("repainted", echo) waits
# for the hosted screen to be the remembered one with `echo` typed at its cursor.
MENU = [("menu",), ("close",), ("compare",)]


def lines(*commands):
    """Lines typed into both shells, each waited for by a marker of its own it echoes."""
    steps = []
    for command in commands:
        lines.count += 1
        marker = f"step{lines.count}done"
        steps.append(("line", f"{command}; echo {marker}", f"{marker}\n$"))
    return steps


lines.count = 0

# What the user pasted: a line break, and ESC m, the hot key, inside it.
PASTED = b"pasted\nline2\x1bmXYZ"
# A program run as a job of a job-control bash: $RUN is parlotex RUN in the hosted pane
# and nothing in the direct one, so that both shells name the job alike. The host stops
# in cat's place (its own terminal cannot stop it) where bash stops cat directly.
JOB = "$RUN sh -c 'printf \"\\033[H\\033[2J\\033[3Jready\\n\"; exec cat'"


def job_control(how):
    return ([("line", JOB, "ready\n"), ("compare",), ("line", "one", "one\none\n"), ("compare",), ("remember",),
             ("suspend", how), ("compare",), ("keys", "fg", "Enter"),
             ("repainted", "^Z" if how == "C-z" else "", "fg\n" + JOB), ("line", "two", "two\ntwo\n")])


CASES = [
    ("the attribute line, line drawing, erases, wide characters",
     lines(*DRAWN_LINES[:-1]) + [("line", DRAWN_LINES[-1], "lines: ")] + [("compare",)] + MENU +
     [("line", "qqq", "qqq")] + MENU),
    ("seq 1 300, a split and a zoom in and out",
     lines("seq 1 300") + [("compare",), ("split",), ("compare",), ("zoom",), ("zoom",), ("compare",)] + MENU),
    ("a shrink from 30 to 25 rows and back",
     lines("seq 1 300") + [("resize", 100, 25), ("compare",), ("resize", 100, 30), ("compare",)]),
    # A window that grows brings back lines of the history at the top, in the model too.
    ("a window grown after a scroll", lines("seq 1 100") + [("resize", 100, 40), ("compare",)] + MENU +
     [("resize", 100, 30), ("compare",)] + MENU),
    ("a resize with the menu closed: the cursor and the next output",
     lines("seq 1 40") + [("resize", 90, 25), ("compare",), ("resize", 100, 30), ("compare",)] +
     lines("echo after") + [("compare",)] + MENU),
    # A difference that stays: a terminal changes its rows around its cursor, the menu's
    # while it is open. Shrinking, tmux takes the rows below the menu's cursor where the
    # direct pane pushes its top rows up into the history; growing again, it brings back
    # lines of its history the direct pane still shows. So the two histories part; what
    # must hold is that nothing of the menu reaches the history and the screen is the
    # child's again after the menu.
    ("a resize with the menu open",
     lines("seq 1 40") + [("compare",), ("menu",), ("resize", 100, 25), ("resize", 100, 30), ("close",),
                          ("screen",)] + lines("echo after") + [("screen",)]),
    # The terminal rewraps its rows at a new width, the history's too, and the model with
    # it: a line the child wrapped is joined and cut again, the others cut or kept; the
    # cursor on a typed line longer than the window stays on its character.
    ("a width change with wrapped lines, the menu closed",
     lines("seq 1 40", "printf '%0250d\\n' 7", r"printf '\033[1;31m%0130d\033[0m\n' 5", "echo " + "w" * 70) +
     [("keys", "echo " + "typed " * 20 + "endtyped"), ("show", "endtyped"), ("compare",), ("resize", 60, 30), ("compare",),
      ("resize", 100, 30), ("compare",), ("resize", 70, 24), ("compare",), ("resize", 100, 30), ("compare",),
      ("keys", "Enter"), ("show", "endtyped\n$")] + lines("echo after") + [("compare",)] + MENU),
    # Under the menu every row is drawn again at the new width, a wrapped row on into the
    # next, so that the terminal still wraps it: a later width change rejoins it as the
    # direct pane does.
    ("a width change under the menu, then one without it",
     lines("seq 1 40", "printf '%0250d\\n' 7", "echo " + "w" * 120) +
     [("compare",), ("menu",), ("resize", 90, 30), ("close",), ("screen",), ("resize", 100, 30), ("screen",)] + MENU),
    # The alternate screen is cut, the main one under it rewrapped, as the terminal does.
    ("vim through a width change",
     lines("printf '%0250d\\n' 7", "printf 'one\\ntwo\\n' > notes.txt") +
     [("line", "VIM -u NONE -N notes.txt", '"notes.txt" 2L'), ("compare",), ("resize", 70, 30), ("compare",),
      ("keys", ":q!", "Enter"), ("show", "$")] + lines("echo out") + [("compare",)]),
    ("a child that sets modes and leaves them",
     lines(r"printf '\033[?1h\033=\033[?1000h\033[?1006h\033[?7l\033[?25l\033[5;20rmodes'") + [("compare",)] + MENU),
    ("vim", lines("printf 'one\\ntwo\\nthree\\n' > notes.txt") +
     [("line", "VIM -u NONE -N notes.txt", '"notes.txt" 3L'), ("compare",)] + MENU +
     [("keys", "j", "d", "d"), ("show", "three"), ("compare",)] + MENU +
     [("keys", ":q!", "Enter")] + [("prompt",)] + lines("echo out") + [("compare",)]),
    ("less", [("line", "seq 1 100 | less", "\n:")] + [("compare",)] + MENU +
     [("keys", "Space"), ("show", "\n58\n"), ("compare",)] + MENU + [("keys", "q"), ("prompt",)] + lines("echo out") +
     [("compare",)]),
    ("man ls", [("line", "man ls", "LS(1)")] + [("compare",)] + MENU + [("keys", "q"), ("prompt",)] + lines("echo out") +
     [("compare",)]),
    # The child asked for marked pastes: every byte of the paste reaches it, ESC m and the
    # closing mark too (cat -v shows them, its terminal not echoing them meanwhile), and
    # the menu does not open.
    ("a paste holding ESC m",
     [("line", "printf '\\033[?2004hready\\n'; stty -echo; cat -v; stty echo; printf '\\033[?2004l'; "
               "echo pasted-done", "ready\n"),
      ("paste", PASTED), ("show", "^[[200~pasted\n"), ("compare",), ("keys", "Enter"),
      ("show", "^[[200~pasted\nline2^[mXYZ^[[201~\n"), ("keys", "C-d"), ("show", "pasted-done\n$"),
      ("compare",)] + MENU),
    # The saved lines erased (as `clear` does): a window grown afterwards brings none back.
    ("the saved lines erased, then a taller window",
     lines("seq 1 100", r"printf '\033[3J'") + [("compare",), ("resize", 100, 40), ("compare",)] + MENU +
     [("resize", 100, 30), ("compare",)] + MENU),
    # tmux draws a # of the UK set as #, a terminal of that set as £: the repaint draws
    # each # in the set it was drawn in, and leaves the terminal in the child's set.
    ("the UK character set", lines(r"printf 'a#b \033(A#\033(B # \033)A\016#\017\n'") + [("compare",)] + MENU +
     lines(r"printf '\033(A'") + MENU + lines("echo '#'") + [("compare",)]),
    ("Ctrl-Z and fg", job_control("C-z")),
    ("kill -TSTP and fg", job_control("TSTP")),
    # The menu needs 80 columns and does not open here: the child's own drawing and a
    # change of height are compared.
    ("a 60-column pane", lines(*DRAWN_LINES[:4], "ls -l /usr/share/doc | head -30") + [("compare",)] +
     [("resize", 60, 20), ("compare",), ("resize", 60, 24), ("compare",)]),
]
# Cases with a pane of another size than 100x30.
SIZES = {"a 60-column pane": (60, 24)}
# Cases run in a job-control bash in both panes, the hosted one running only the job under
# parlotex.
JOB_SHELL = {"Ctrl-Z and fg", "kill -TSTP and fg"}


def terminal_sizes(pane):
    """The sizes of every terminal the pane's processes read (the pane's own, and the
    host's pseudo-terminal for its child) as (columns, rows)."""
    sizes = set()
    for pid in [pane.processes[1]] + descendants(pane.processes[1]):
        try:
            tty = os.readlink(f"/proc/{pid}/fd/0")
            fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            continue
        try:
            rows, columns = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))[:2]
            sizes.add((columns, rows))
        except OSError:
            pass
        finally:
            os.close(fd)
    return sizes


def paste(pane, data):
    """`data` pasted as tmux pastes it, with the marks the program asked for."""
    path = os.path.join(pane.folder, "paste")
    with open(path, "wb") as file:
        file.write(data)
    pane.tmux("load-buffer", "-b", "pasted", path)
    pane.tmux("paste-buffer", "-p", "-r", "-b", "pasted", "-t", pane.id)


def process_status(pid):
    """A process's state letter, its group, and its terminal's foreground group."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[2]), int(fields[5])
    except OSError:
        return "gone", 0, 0


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def suspend(pane, how):
    """The pane's foreground job stopped, from its keyboard or by a signal to its group."""
    if how == "C-z":
        pane.keys("C-z")
        return
    os.killpg(process_status(pane.processes[1])[2], signal.SIGTSTP)


def foreground_runs(pane):
    """The shell has given the terminal to its job again and continued it (a shell sets
    the job's terminal modes back before that)."""
    foreground = process_status(pane.processes[1])[2]
    below = descendants(pane.processes[1])
    shells = {process_status(pid)[1] for pid in below if command_of(pid) == "bash"}
    job = [pid for pid in below if process_status(pid)[1] == foreground]
    return foreground not in shells and bool(job) and all(process_status(pid)[0] not in "Tt" for pid in job)


def typed_at_cursor(capture, text):
    """A capture of a screen (capture(screen_only=True)) with `text` echoed at its cursor."""
    cells, flags = capture.rsplit("--- ", 1)
    match = re.search(r"cursor (\d+),(\d+)", flags)
    x, y = int(match.group(1)), int(match.group(2))
    rows = cells.split("\n")
    rows[y] = rows[y].ljust(x)[:x] + text + rows[y][x + len(text):]
    flags = flags[:match.start()] + f"cursor {x + len(text)},{y}" + flags[match.end():]
    return "\n".join(rows) + "--- " + flags


def vim_program():
    return shutil.which("vim") or shutil.which("vim.tiny") or shutil.which("vi")


class Twins:
    """The two panes: `direct` runs the shell, `hosted` runs parlotex RUN shell."""

    def __init__(self, test, folder, width, height, job_shell=False):
        self.test = test
        self.panes = {}
        for name in ("direct", "hosted"):
            home = os.path.join(folder, name)
            os.mkdir(home)
            runtime = os.path.join(home, "runtime")
            os.mkdir(runtime, 0o700)
            values = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TERM": "screen",
                      "SHELL": "/bin/sh", "PS1": "$ ", "XDG_RUNTIME_DIR": runtime,
                      "XDG_CONFIG_HOME": os.path.join(home, ".config"), "LANG": "C.UTF-8",
                      "MANPAGER": "less", "PAGER": "less", "LESSHISTFILE": "-", "VIM": "/usr/share/vim"}
            environment = "env -i " + " ".join(f"{k}={shlex.quote(v)}" for k, v in values.items())
            host = f"{shlex.quote(PARLOTEX)} RUN " if name == "hosted" else ""
            if job_shell:
                environment += f" SHELL=/bin/bash RUN={shlex.quote(host)}"
                pane = Pane(f"{environment} bash --norc --noprofile -i; exec cat", home, width, height)
            else:
                pane = Pane(f"{environment} {host}sh; exec cat", home, width, height)
            test.addCleanup(pane.close)
            pane.folder = home
            pane.id = pane.tmux("display-message", "-p", "-t", "main", "#{pane_id}").strip()
            self.panes[name] = pane
        for pane in self.panes.values():
            wait_for_prompt(pane)
            pane.line(r"printf '\033[H\033[2J'")
            pane.wait_for(lambda screen: screen.strip() == "$", "the cleared screen")
            pane.tmux("clear-history", "-t", pane.id)
        self.menu_open = False
        self.remembered = None

    @property
    def direct(self):
        return self.panes["direct"]

    @property
    def hosted(self):
        return self.panes["hosted"]

    def both(self, action):
        for pane in self.panes.values():
            action(pane)

    def capture(self, pane, screen_only=False):
        """The pane as compared: its history and screen with attributes, and its flags;
        under the open menu, without the menu's rows and cursor."""
        if screen_only:
            cells = pane.tmux("capture-pane", "-p", "-e", "-N", "-t", pane.id)
            return cells + "--- " + pane.tmux("display-message", "-p", "-t", pane.id, FLAGS.split(" history")[0])
        if self.menu_open:
            lines_above = int(pane.tmux("display-message", "-p", "-t", pane.id, "#{history_size}"))
            history = pane.tmux("capture-pane", "-p", "-e", "-N", "-t", pane.id, "-S", "-", "-E", "-1") \
                if lines_above else ""
            below = pane.tmux("capture-pane", "-p", "-e", "-N", "-t", pane.id, "-S", str(MENU_ROWS))
            flags = pane.tmux("display-message", "-p", "-t", pane.id, FLAGS_UNDER_MENU)
            return f"{history}--- (the menu's rows) ---\n{below}--- {flags}"
        cells = pane.tmux("capture-pane", "-p", "-e", "-N", "-t", pane.id, "-S", "-")
        return cells + "--- " + pane.tmux("display-message", "-p", "-t", pane.id, FLAGS)

    def compare(self, step, screen_only=False):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            direct, hosted = self.capture(self.direct, screen_only), self.capture(self.hosted, screen_only)
            if direct == hosted:
                return
            if time.monotonic() > deadline:
                difference = "\n".join(difflib.unified_diff(direct.split("\n"), hosted.split("\n"), "direct",
                                                            "under parlotex", lineterm="", n=2))
                self.test.fail(f"after step {step}, the panes differ:\n{difference}\n"
                               f"the hosted pane shows:\n{self.hosted.screen()}")

    def wait_in_both(self, text):
        self.both(lambda pane: pane.wait_for_text(text))

    def run(self, step, number=0):
        kind, *arguments = step
        if kind == "line":
            command, shown = arguments
            self.both(lambda pane: pane.line(command.replace("VIM", shlex.quote(vim_program()))))
            self.wait_in_both(shown)
        elif kind == "keys":
            self.both(lambda pane: pane.keys(*arguments))
        elif kind == "show":
            self.wait_in_both(arguments[0])
        elif kind == "prompt":
            self.both(wait_for_prompt)
        elif kind == "menu":
            self.hosted.keys("M-m")
            self.hosted.wait_for(lambda screen: screen.startswith("Read═"), "the menu")
            self.menu_open = True
            self.compare(f"{number} {step}")
        elif kind == "close":
            self.hosted.keys("Escape")
            self.hosted.wait_for(lambda screen: not screen.startswith("Read═"), "the menu to close")
            self.menu_open = False
        elif kind == "resize":
            # tmux tells a pane's program of a new size a little after it has changed its
            # own rows: the step ends when every program has been told, through the host too.
            width, height = arguments
            self.both(lambda pane: pane.resize(width, height))
            self.both(lambda pane: pane.wait_for(lambda _: terminal_sizes(pane) == {(width, height)},
                                                 f"every program told of {width}x{height}"))
        elif kind == "split":
            self.both(lambda pane: pane.tmux("split-window", "-t", pane.id, "cat"))
        elif kind == "zoom":
            self.both(lambda pane: pane.tmux("resize-pane", "-Z", "-t", pane.id))
        elif kind == "compare":
            self.compare(f"{number} {step}")
        elif kind == "paste":
            self.both(lambda pane: paste(pane, arguments[0]))
        elif kind == "remember":
            self.remembered = self.capture(self.direct, screen_only=True)
        elif kind == "suspend":
            self.both(lambda pane: suspend(pane, arguments[0]))
            self.wait_in_both("Stopped")
        elif kind == "repainted":
            echo, direct_shows = arguments
            self.direct.wait_for_text(direct_shows)
            self.direct.wait_for(lambda _: foreground_runs(self.direct), "the job continued, its terminal as it had it")
            expected = typed_at_cursor(self.remembered, echo)
            self.hosted.wait_for(lambda _: self.capture(self.hosted, screen_only=True) == expected,
                                 f"the child's screen painted again:\n{expected}")
        elif kind == "screen":
            history = self.hosted.tmux("capture-pane", "-p", "-t", self.hosted.id, "-S", "-", "-E", "-1")
            self.test.assertNotIn("═Write═", history)
            self.test.assertNotIn("TALK", history)
            self.compare(f"{number} {step}", screen_only=True)
        else:
            raise ValueError(f"no step {kind}")


class Invisible(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="parlotex-invisible-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_each_case_leaves_the_same_panes_with_and_without_the_host(self):
        missing = [program for program in ("less", "man") if not shutil.which(program)]
        if missing or not vim_program():
            self.skipTest(f"not installed: {missing or 'vim'}")
        for number, (name, steps) in enumerate(CASES):
            with self.subTest(name):
                folder = os.path.join(self.folder, str(number))
                os.mkdir(folder)
                twins = Twins(self, folder, *SIZES.get(name, (100, 30)), job_shell=name in JOB_SHELL)
                try:
                    for number, step in enumerate(steps):
                        twins.run(step, number)
                finally:
                    twins.both(Pane.close)  # each case ends its tmux servers


if __name__ == "__main__":
    unittest.main()
