"""How long the virtual PC takes to run the whole end-to-end road (tests/end_to_end/): the
installation with a command tail and a configuration file, every menu key over a
foreground program, TALK mode and the menu again.

Runs the test program several times and reads the time it reports for the road itself,
so that neither the process start nor the test framework is counted.

    python3 bench/end_to_end.py [--runs N] [--budget MS]

Exits 1 when the road fails, or when its median time is over the budget (default 250 ms:
many times today's figure, so that only a real slow-down of the virtual PC trips it).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "build"))
PROGRAM = os.path.join(BUILD, "tests", "test_end_to_end")
TIME = re.compile(r"^\[\s+OK \] (\S+) \((\d+) ms\)$", re.M)


def one_run():
    result = subprocess.run([PROGRAM], capture_output=True, text=True)
    times = TIME.findall(result.stdout)
    if result.returncode != 0 or not times:
        sys.stdout.write(result.stdout[-4000:])
        return None
    return sum(int(ms) for _, ms in times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--budget", type=int, default=250, help="median milliseconds")
    arguments = parser.parse_args()
    times = []
    for _ in range(arguments.runs):
        ms = one_run()
        if ms is None:
            print("FAIL: the end-to-end road failed")
            return 1
        times.append(ms)
    median = statistics.median(times)
    print(f"end-to-end road on the virtual PC, {arguments.runs} runs: median {median:.0f} ms, "
          f"worst {max(times)} ms")
    if median > arguments.budget:
        print(f"FAIL: over the budget of {arguments.budget} ms")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
