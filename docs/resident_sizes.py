#!/usr/bin/env python3
"""The memory PARLOTEX.COM keeps for each S value, as NAME=TEXT lines for the manual.

The resident part runs from the program segment prefix to the end of the TextBuffer and
its 16 spare bytes; in a .COM program an offset in the segment counts from the prefix,
so the TextBuffer's address in the linker map is the size of the fixed part.

  resident_sizes.py PARLOTEX.COM.map OUTPUT
"""
import re
import sys

SLACK = 16
S_VALUES = (2, 4, 10, 20, 40)


def main():
    map_path, output = sys.argv[1:3]
    with open(map_path) as f:
        found = re.search(r"^\s+0x([0-9a-fA-F]+)\s+TextBuffer$", f.read(), re.MULTILINE)
    if not found:
        print(f"resident_sizes: no TextBuffer symbol in {map_path}", file=sys.stderr)
        return 1
    fixed = int(found.group(1), 16)
    lines = [f"RESIDENT_FIXED={fixed + SLACK:,}"]
    for s in S_VALUES:
        total = fixed + s * 1000 + SLACK
        lines.append(f"RESIDENT_S{s}={total:,}")
        lines.append(f"RESIDENT_S{s}_KB={(total + 1023) // 1024}")
    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
