#!/usr/bin/env python3
"""The memory PARLOTEX.COM keeps for each S value, and the free memory it needs to start,
as NAME=TEXT lines for the manual.

The resident part runs from the program segment prefix to the end of the TextBuffer and
its 16 spare bytes, and DOS keeps it in whole paragraphs of 16 bytes; in a .COM program
an offset in the segment counts from the prefix, so the TextBuffer's address in the
linker map is the size of the fixed part. To start, the whole image and the installer's
stack must fit in the memory DOS gives the program (__memory_paragraphs_needed).

  resident_sizes.py PARLOTEX.COM.map OUTPUT
"""
import re
import sys

SLACK = 16
PARAGRAPH = 16
S_VALUES = (2, 4, 10, 20, 40)


def paragraphs(size):
    return (size + PARAGRAPH - 1) // PARAGRAPH


def main():
    map_path, output = sys.argv[1:3]
    with open(map_path) as f:
        link_map = f.read()
    found = re.search(r"^\s+0x([0-9a-fA-F]+)\s+TextBuffer$", link_map, re.MULTILINE)
    needed = re.search(r"^\s+0x([0-9a-fA-F]+)\s+__memory_paragraphs_needed = ", link_map, re.MULTILINE)
    if not found or not needed:
        print(f"resident_sizes: no TextBuffer or __memory_paragraphs_needed in {map_path}", file=sys.stderr)
        return 1
    fixed = int(found.group(1), 16)
    start = int(needed.group(1), 16) * PARAGRAPH
    lines = [f"RESIDENT_FIXED={fixed + SLACK:,}",
             f"START_NEEDED={start:,}", f"START_NEEDED_KB={(start + 1023) // 1024}"]
    for s in S_VALUES:
        total = paragraphs(fixed + s * 1000 + SLACK) * PARAGRAPH
        lines.append(f"RESIDENT_S{s}={total:,}")
        lines.append(f"RESIDENT_S{s}_KB={(total + 1023) // 1024}")
    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
