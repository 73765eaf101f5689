#!/usr/bin/env python3
"""Holds the terminal host's folders to their floors, from what their files include.

    host_floors.py SOURCE-ROOT FLOOR...

The floors are the folders under host/terminal/, top floor first (PARLOTEX_HOST_FLOORS).
A file of a floor may include its own floor, the floors below it and anything outside
host/terminal/ (the system, the virtual PC); main.cpp, above them all, may include every
floor. A floor not in the list, or a file of host/terminal/ outside every floor, is refused.
"""
import os
import sys

from check import files_under, includes_of, unit_of, verdict

HOST = "host/terminal"


def floor_of(path):
    """The floor of a path under host/terminal/, "" for one at its top, None outside it."""
    if not path.startswith(HOST + "/"):
        return None
    rest = path[len(HOST) + 1:]
    return rest.split("/")[0] if "/" in rest else ""


def refusal(source, target, floors):
    if target is None:
        return None
    if target not in floors:
        return f"{HOST}/{target}/ is not one of the floors" if target else \
            f"nothing includes the top of {HOST}/"
    if source == "":
        return None
    if floors.index(target) < floors.index(source):
        return f"{target}/ is a floor above {source}/"
    return None


def main():
    if len(sys.argv) < 3:
        print("usage: host_floors.py SOURCE-ROOT FLOOR...", file=sys.stderr)
        return 2
    root, floors = sys.argv[1], sys.argv[2:]
    bad, edges, count = [], {}, 0
    for path in files_under(root, HOST):
        source = floor_of(path)
        if source and source not in floors:
            bad.append(f"host floors: {path} lies in no floor")
            continue
        if source == "" and not path.endswith("main.cpp"):
            bad.append(f"host floors: {path} lies in no floor")
        count += 1
        for included in includes_of(root, path):
            why = refusal(source, floor_of(included), floors)
            if why:
                bad.append(f"host floors: {path} includes {included}: {why}")
            if floor_of(included) is not None and unit_of(included) != unit_of(path):
                edges.setdefault(unit_of(path), set()).add(unit_of(included))
    return verdict("host floors", bad, edges, count, f"no sources found under {root}/{HOST}",
                   f"{count} files of {HOST}/ include only their own floor and the "
                   "floors below it, without a circle")


if __name__ == "__main__":
    sys.exit(main())
