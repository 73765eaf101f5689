#!/usr/bin/env python3
"""Holds the system's folders to their floors, from what their files include.

    check.py SOURCE-ROOT FOLDER...

The folders come top floor first (PARLOTEX_SYSTEM_FOLDERS), platform/ lies below them
all, and the last folder, the installer, stands beside the floors. A file may include
its own folder and the floors below it; the installer may include every floor but the
top one; no floor includes the installer, so that none of its code stays resident; and
platform/ includes only itself. In the system a source and its header count as one
unit, and no units include each other round a circle.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUFFIXES = (".h", ".cpp", ".S")


def files_under(root, folder):
    for directory, _subfolders, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith(SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root)


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def refusal(source_folder, target_folder, floors, installer):
    """Why an include from one folder into another goes against the floors, or None."""
    if target_folder == source_folder:
        return None
    if source_folder == "platform":
        return "platform/ includes only itself"
    if target_folder == installer:
        return f"nothing resident includes {installer}/"
    if target_folder == "platform":
        return None
    if target_folder not in floors:
        return "the system includes only its own folders and platform/"
    if source_folder == installer:
        return None if target_folder != floors[0] else f"{installer}/ stands below {floors[0]}/"
    if floors.index(target_folder) < floors.index(source_folder):
        return f"{target_folder}/ is a floor above {source_folder}/"
    return None


def unit_of(path):
    """A source and its header are one unit: output/file_reader for both files."""
    return os.path.splitext(path)[0]


def circle_in(edges):
    """One circle of units that include each other, as a list, or None."""
    state = {}

    def visit(unit, trail):
        state[unit] = "open"
        trail.append(unit)
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail)
                if found:
                    return found
        trail.pop()
        state[unit] = "done"
        return None

    for unit in sorted(edges):
        if unit not in state:
            found = visit(unit, [])
            if found:
                return found
    return None


def verdict(check, bad, edges, count, nothing_found, passed):
    """Prints the refusals of `check`, a circle among `edges` and an empty tree among
    them, or what passed; the exit status."""
    circle = circle_in(edges)
    if circle:
        bad.append(f"{check}: these include each other round a circle: " + " -> ".join(circle))
    if count == 0:
        bad.append(f"{check}: {nothing_found}")
    for line in bad:
        print(line, file=sys.stderr)
    if bad:
        return 1
    print(f"{check}: {passed}")
    return 0


def main():
    if len(sys.argv) < 3:
        print("usage: check.py SOURCE-ROOT FOLDER...", file=sys.stderr)
        return 2
    root, folders = sys.argv[1], sys.argv[2:]
    floors, installer = folders[:-1], folders[-1]
    checked = folders + ["platform"]
    bad = []
    edges = {}
    count = 0
    for folder in checked:
        for path in files_under(root, folder):
            count += 1
            for included in includes_of(root, path):
                target = included.split("/")[0] if "/" in included else folder
                why = refusal(folder, target, floors, installer)
                if why:
                    bad.append(f"layers: {path} includes {included}: {why}")
                if folder != "platform" and unit_of(included) != unit_of(path):
                    edges.setdefault(unit_of(path), set()).add(unit_of(included))
    return verdict("layers", bad, edges, count, f"no system sources found under {root}",
                   f"{count} files of {', '.join(f + '/' for f in checked)} include only "
                   "their own floor and the floors below it, without a circle")


if __name__ == "__main__":
    sys.exit(main())
