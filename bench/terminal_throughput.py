"""How fast the terminal host passes a flood of output through, against the same program
run directly and under a nested tmux (a program that also parses every byte it shows).

Each workload runs four ways in a pseudo-terminal of this script's own (100x30), which
reads everything as fast as it comes:

  direct    sh -c WORKLOAD
  parlotex  parlotex RUN sh -c WORKLOAD
  tmux      tmux new-session WORKLOAD, on a server of its own
  relay     script -q -e -c WORKLOAD /dev/null, a bare relay through a second pseudo-terminal

and the time from start to the end of the output is taken, with the CPU the host (or the
tmux client and server) spent itself, the workload's own CPU left out. Then the workload
runs directly and under parlotex in a tmux pane, tmux being the terminal, as a user's
terminal program would be, timed by the pane's shell.

    python3 bench/terminal_throughput.py [--megabytes N] [--random-megabytes N] [--runs N]

Every contender runs once in each of N rounds, and its best run counts. Exits 1 when a
workload under parlotex in the tmux pane takes more than 1.15 times its direct run there
(a result over that is measured again, N rounds more, before it counts), or the host
spends more CPU than the nested tmux does.
"""
import argparse
import os
import pty
import random
import select
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "build"))
TIME_BUDGET = 1.15
TICKS = os.sysconf("SC_CLK_TCK")


def own_cpu_seconds(pid):
    """User and system CPU of `pid` itself (its children left out), from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def state_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return "gone"


def run_in_pty(argv, environment=None):
    """Runs `argv` in a new pseudo-terminal and reads it to the end: wall seconds, bytes
    read and the process's own CPU seconds (read once it has ended, before it is reaped)."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(argv[0], argv, environment or os.environ)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    total = 0
    while True:
        try:
            chunk = os.read(fd, 1 << 20)
        except OSError:  # EIO: the other end is closed
            break
        if not chunk:
            break
        total += len(chunk)
    wall = time.perf_counter() - start
    while state_of(pid) not in ("Z", "gone"):
        select.select([], [], [], 0.001)
    cpu = own_cpu_seconds(pid)
    os.waitpid(pid, 0)
    os.close(fd)
    return wall, total, cpu


def direct(workload):
    wall, total, _ = run_in_pty(["sh", "-c", workload])
    return wall, total, 0.0


def parlotex(workload, home):
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    return run_in_pty([os.path.join(BUILD, "parlotex"), "RUN", "sh", "-c", workload], environment)


def relay(workload):
    """script(1) passing the output on from a pseudo-terminal of its own and parsing none
    of it: the cost of the extra pseudo-terminal alone."""
    wall, total, _ = run_in_pty(["script", "-q", "-e", "/dev/null", "-c", workload])
    return wall, total, 0.0


def tmux(workload, folder):
    """A nested tmux: the client in the pty, its server kept alive after the session so
    that its CPU can be read."""
    socket = os.path.join(folder, "tmux.socket")
    config = os.path.join(folder, "tmux.conf")
    with open(config, "w") as out:
        out.write("set -g exit-empty off\nset -g status off\n")
    base = ["tmux", "-S", socket, "-f", config]
    environment = {key: value for key, value in os.environ.items() if key != "TMUX"}
    environment["TERM"] = "xterm-256color"
    subprocess.run(base + ["start-server"], check=True, env=environment)
    try:
        server = int(subprocess.run(base + ["display-message", "-p", "#{pid}"], capture_output=True,
                                    text=True, env=environment).stdout or 0)
        if not server:  # an empty server answers nothing: find it by its socket
            found = subprocess.run(["pgrep", "-f", f"tmux -S {socket}"], capture_output=True, text=True)
            server = int(found.stdout.split()[0])
        before = own_cpu_seconds(server)
        wall, total, client = run_in_pty(base + ["new-session", workload], environment)
        return wall, total, client + own_cpu_seconds(server) - before
    finally:
        subprocess.run(base + ["kill-server"], env=environment, capture_output=True)


def in_outer_tmux(command, folder):
    """Wall seconds of `command` run in a tmux pane (100x30), tmux being the terminal, as
    the pane's shell times it, and the share of them the tmux server was busy: below 100%
    in a flood that tmux cannot keep up with, it waited for what it shows."""
    socket = os.path.join(folder, "outer.socket")
    elapsed = os.path.join(folder, "elapsed")
    script = (f"s=$(date +%s%N); {command} ; e=$(date +%s%N); echo $((e - s)) > {shlex.quote(elapsed)}; "
              f"tmux -S {shlex.quote(socket)} wait-for -S timed")
    environment = {key: value for key, value in os.environ.items() if key != "TMUX"}
    environment.update(HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, ".config"))
    subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30",
                    "sh", "-c", script], check=True, env=environment)
    server = int(subprocess.run(["tmux", "-S", socket, "display-message", "-p", "#{pid}"], capture_output=True,
                                text=True, env=environment).stdout)
    try:
        subprocess.run(["tmux", "-S", socket, "wait-for", "timed"], check=True, env=environment, timeout=600)
        busy = own_cpu_seconds(server)
        with open(elapsed) as out:
            wall = int(out.read()) / 1e9
        return wall, busy / wall
    finally:
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True, env=environment)


def rounds(runs, measures):
    """The results (tuples, wall time first) of each of `measures`, run in `runs` rounds of
    one each, so that a stretch in which the machine runs slow costs every contender
    alike, not only the one whose runs fall in it."""
    results = [[] for _ in measures]
    for _ in range(runs):
        for taken, measure in zip(results, measures):
            taken.append(measure())
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--random-megabytes", type=int, default=20)
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    over = False
    with tempfile.TemporaryDirectory() as folder:
        text = os.path.join(folder, "text.txt")
        line = b"The quick brown fox jumps over the lazy dog; 0123456789 Gr\xc3\xbc\xc3\x9fe caf\xc3\xa9.\n"
        with open(text, "wb") as out:
            block = line * (1 << 20 // len(line))
            for _ in range(arguments.megabytes * (1 << 20) // len(block)):
                out.write(block)
        # Random bytes: control characters, broken UTF-8 and stray sequences, and a scroll
        # every hundred bytes or so.
        binary = os.path.join(folder, "random.bin")
        with open(binary, "wb") as out:
            out.write(random.Random(27).randbytes(arguments.random_megabytes << 20))
        workloads = [("seq 1 2000000", "seq 1 2000000"),
                     (f"cat of a {arguments.megabytes} MB file", f"cat {text}"),
                     (f"{arguments.random_megabytes} MB of random bytes", f"cat {binary}")]
        have_tmux = shutil.which("tmux") is not None
        have_script = shutil.which("script") is not None
        print(f"terminal host throughput (100x30, best of {arguments.runs} rounds; wall time to the end of the output, "
              "CPU of the host or of tmux without the workload's own):")
        print(" read as fast as it comes by this script:")
        for name, workload in workloads:
            measures = {"direct": lambda: direct(workload), "parlotex": lambda: parlotex(workload, folder)}
            if have_tmux:
                measures["tmux"] = lambda: tmux(workload, folder)
            if have_script:
                measures["relay"] = lambda: relay(workload)
            found = dict(zip(measures, (min(taken) for taken in rounds(arguments.runs, list(measures.values())))))
            alone, host, nested = found["direct"], found["parlotex"], found.get("tmux")
            ratio = host[0] / alone[0]
            print(f"  {name:<22} direct {alone[0]:6.3f} s   parlotex {host[0]:6.3f} s "
                  f"({ratio:4.2f} times, CPU {host[2]:5.2f} s)", end="")
            if nested:
                print(f"   nested tmux {nested[0]:6.3f} s ({nested[0] / alone[0]:4.2f} times, CPU {nested[2]:5.2f} s)", end="")
            if "relay" in found:
                print(f"   bare relay {found['relay'][0]:6.3f} s ({found['relay'][0] / alone[0]:4.2f} times)", end="")
            print()
            if host[1] < alone[1]:
                print(f"    parlotex passed on {host[1]} bytes of {alone[1]}")
                over = True
            if nested and host[2] > nested[2]:
                over = True
        if have_tmux:
            print(" in a tmux pane, tmux being the terminal, as the pane's shell times it (slowest run in brackets;"
                  " the share of the run the tmux server was busy, directly / under parlotex):")
            host_command = f"{shlex.quote(os.path.abspath(os.path.join(BUILD, 'parlotex')))} RUN sh -c"
            for name, workload in workloads:
                measures = [lambda: in_outer_tmux(workload, folder),
                            lambda: in_outer_tmux(f"{host_command} {shlex.quote(workload)}", folder)]
                taken = rounds(arguments.runs, measures)
                if min(taken[1])[0] / min(taken[0])[0] > TIME_BUDGET:
                    # The same work can take twice as long from one minute to the next on a
                    # shared machine: a result over the budget is measured again before it counts.
                    print(f"  {name}: over the budget, {arguments.runs} rounds more, judged on all of them")
                    taken = [first + more for first, more in zip(taken, rounds(arguments.runs, measures))]
                (alone, alone_busy), (host, host_busy) = min(taken[0]), min(taken[1])
                alone_slowest, host_slowest = max(taken[0])[0], max(taken[1])[0]
                print(f"  {name:<22} direct {alone:6.3f} s ({alone_slowest:6.3f})   "
                      f"parlotex {host:6.3f} s ({host_slowest:6.3f})   {host / alone:4.2f} times   "
                      f"tmux busy {alone_busy:4.0%} / {host_busy:4.0%}")
                if host / alone > TIME_BUDGET:
                    over = True
    if over:
        print(f"over the budget: {TIME_BUDGET} times the direct run in a tmux pane, and less CPU than a nested tmux")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
