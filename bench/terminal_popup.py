"""How fast the terminal host pops the menu up and gives the screen back, and how many
bytes a pop-up costs the terminal.

parlotex RUN runs a small shell script in a pseudo-terminal of this script's own: it
paints five coloured rows with non-ASCII text and parks its cursor at row 10, column 5,
then echoes what it is typed (cat, in raw mode). Each run measures, from the write of the keys to the
read of the last byte of the host's answer:

  baseline  one key passed through the host to the child and echoed back
  menu      Alt-M until the menu is drawn (the host's answer ends with the cursor on the
            menu's first text row)
  restore   Esc until the screen is back (the answer ends with the child's cursor);
            a lone Esc is known only after the decoder's wait, shown apart

    python3 bench/terminal_popup.py [--runs N]

Exits 1 when the median menu or restore time (after the Esc wait) is over 5 ms above the
baseline, or a pop-up writes more than 4 KB.
"""
import argparse
import os
import pty
import select
import signal
import statistics
import struct
import sys
import termios
import fcntl
import time

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "build"))
ESCAPE_WAIT_MS = 25  # KeyDecoder::escapeWait
CHILD = ("printf '\\033[2J\\033[H'; "
         "for n in 1 2 3 4 5; do printf '\\033[1;3%sm row %s: Grüße ═ 日本 café \\033[0m\\r\\n' $n $n; done; "
         "stty raw -echo; printf '\\033[10;5H'; exec cat")
MENU_DRAWN = b"\x1b[2;1H"  # the cursor on menu row 1, column 0 (the menu at the top)


def child_cursor(keys_echoed):
    """The child's cursor after `keys_echoed` characters echoed at row 10, column 5."""
    return f"\x1b[10;{5 + keys_echoed}H".encode()

MS_BUDGET = 5.0
BYTES_BUDGET = 4096


def read_until(fd, ending, deadline_seconds=5.0):
    """Bytes from `fd` until they end with `ending`; the time of the last read."""
    data = b""
    deadline = time.monotonic() + deadline_seconds
    while not data.endswith(ending):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no {ending!r} after {data[-200:]!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            data += os.read(fd, 65536)
    return data, time.perf_counter()


def timed(fd, keys, ending):
    start = time.perf_counter()
    os.write(fd, keys)
    data, end = read_until(fd, ending)
    return (end - start) * 1000.0, len(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    arguments = parser.parse_args()

    pid, fd = pty.fork()
    if pid == 0:
        os.execv(os.path.join(BUILD, "parlotex"), ["parlotex", "RUN", "sh", "-c", CHILD])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    read_until(fd, child_cursor(0))  # the child's screen is painted

    baseline, menu, restore, popup_bytes = [], [], [], []
    for run in range(arguments.runs):
        baseline.append(timed(fd, b"x", b"x")[0])
        drawn_ms, drawn_bytes = timed(fd, b"\x1bm", MENU_DRAWN)
        restored_ms, restored_bytes = timed(fd, b"\x1b", child_cursor(run + 1))
        menu.append(drawn_ms)
        restore.append(restored_ms)
        popup_bytes.append(drawn_bytes + restored_bytes)

    os.kill(pid, signal.SIGTERM)  # the host hangs the child up and ends
    os.waitpid(pid, 0)

    def line(name, values, base=None):
        median, worst = statistics.median(values), max(values)
        above = f"   {median - base:6.2f} ms above the baseline" if base is not None else ""
        print(f"  {name:<34} median {median:6.2f} ms   worst {worst:6.2f} ms{above}")
        return median

    print(f"terminal host, {arguments.runs} pop-ups (100x30, menu over five coloured rows):")
    base = line("key through to the child (baseline)", baseline)
    menu_median = line("Alt-M to menu drawn", menu, base)
    line("Esc to screen restored", restore, base)
    after_wait = [value - ESCAPE_WAIT_MS for value in restore]
    restore_median = line(f"  less the {ESCAPE_WAIT_MS} ms lone-Esc wait", after_wait, base)
    print(f"  bytes to the terminal per pop-up   median {statistics.median(popup_bytes):.0f}   "
          f"worst {max(popup_bytes)}")
    over = (menu_median - base > MS_BUDGET or restore_median - base > MS_BUDGET
            or max(popup_bytes) > BYTES_BUDGET)
    if over:
        print(f"over the budget: {MS_BUDGET} ms above the baseline, {BYTES_BUDGET} bytes a pop-up")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
