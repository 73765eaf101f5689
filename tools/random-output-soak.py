#!/usr/bin/env python3
"""Random output through the terminal host, as a child writing a binary file to its
terminal: parlotex RUN over a child that writes COUNT random bytes (from SEED), in a
pseudo-terminal of 100 x 30 whose output is read and thrown away. A run passes when the
host ends with the child's own status. A run that crashes, or writes nothing for 60 s,
fails and gives its seed; the same seed writes the same bytes again.

Usage: random-output-soak.py PARLOTEX [RUNS] [BYTES] [FIRST-SEED]"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import time

SILENCE_SECONDS = 60
WRITER = ("import random,sys\n"
          "r=random.Random(int(sys.argv[1])); left=int(sys.argv[2]); out=sys.stdout.buffer\n"
          "while left>0:\n"
          "    n=min(left,65536); out.write(r.randbytes(n)); left-=n\n"
          "out.flush()\n")


def run(parlotex, seed, count, folder):
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TERM": "screen",
                   "XDG_RUNTIME_DIR": runtime}
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execve(parlotex, [parlotex, "RUN", sys.executable, "-c", WRITER, str(seed), str(count)],
                  environment)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    start = last = time.monotonic()
    received = 0
    while True:
        ready, _, _ = select.select([master], [], [], 5)
        if ready:
            try:
                data = os.read(master, 1 << 16)
            except OSError:
                data = b""
            if not data:
                break
            received += len(data)
            last = time.monotonic()
        elif time.monotonic() - last > SILENCE_SECONDS:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(master)
            return f"seed {seed}: silent for {SILENCE_SECONDS} s after {received} bytes (a hang)"
    _, status = os.waitpid(pid, 0)
    os.close(master)
    seconds = time.monotonic() - start
    if os.WIFSIGNALED(status):
        return f"seed {seed}: killed by signal {os.WTERMSIG(status)} after {received} bytes"
    if os.WEXITSTATUS(status) != 0:
        return f"seed {seed}: exit status {os.WEXITSTATUS(status)}"
    print(f"seed {seed}: {count} bytes in {seconds:.0f} s ({count / seconds / 1e6:.1f} MB/s), "
          f"{received} bytes to the terminal", flush=True)
    return None


def main():
    parlotex = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1 << 30
    first = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    failures = 0
    with tempfile.TemporaryDirectory(prefix="parlotex-soak-") as folder:
        for seed in range(first, first + runs):
            failure = run(parlotex, seed, count, folder)
            if failure:
                print(failure, flush=True)
                failures += 1
    print(f"{runs - failures} of {runs} runs passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
