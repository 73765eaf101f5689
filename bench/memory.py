"""How much of the PC's memory PARLOTEX.COM keeps once it is resident, from its link map.

The fixed part is everything from the program segment prefix (offset 0 of the program's
segment, its 256 bytes included) up to the TextBuffer; the resident total adds the
TextBuffer's storageSize + 16 bytes, for S2, S4 (the default) and S40. The subsystem
lines say where the fixed part's bytes come from (input sections of the .resident
output section, by the folder of their object file), then what the installer part holds.

    python3 bench/memory.py [--budget BYTES] [--largest N]

Exits 1 when the fixed part is over the budget (default 12,288 bytes).
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))

import dosbox  # noqa: E402

PSP_BYTES = 256
TEXT_BUFFER_SLACK = 16
STORAGE_SIZES = {"S2": 2000, "S4": 4000, "S40": 40000}
SUBSYSTEMS = ("resident", "menu", "output", "screen", "core", "install", "platform")

OUTPUT_SECTION = re.compile(r"^(\.[\w.]+)\s*(?:0x[0-9a-f]+\s+0x[0-9a-f]+)?")
INPUT_SECTION = re.compile(r"^ (\.[^\s]+|\*fill\*|COMMON)\s*(?:(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s*(.*))?$")
PLACEMENT = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")


def subsystem_of(path):
    """The subsystem folder an object file was compiled from: the system's objects carry
    their source folder in their path, the platform's are in its own target's folder."""
    if path == "":
        return "fill"
    for name in SUBSYSTEMS:
        if f"/{name}/" in path:
            return name
    if "realmode_platform" in path or "/platform/" in path:
        return "platform"
    return "other"


def placed_sections(map_text):
    """(output section, input section, size, object file) for every input section the map
    places, alignment fill included (object file "")."""
    lines = map_text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Linker script and memory map"))
    output = None
    pending = None
    for line in lines[start + 1:]:
        if pending is not None:
            placed = PLACEMENT.match(line)
            if placed:
                yield output, pending, int(placed.group(2), 16), placed.group(3).strip()
            pending = None
            continue
        out = OUTPUT_SECTION.match(line)
        if out and not line.startswith(" "):
            output = out.group(1)
            continue
        entry = INPUT_SECTION.match(line)
        if not entry:
            continue
        name, address, size, path = entry.groups()
        if address is None:
            pending = name
        elif name == "*fill*":
            yield output, name, int(size, 16), ""
        else:
            yield output, name, int(size, 16), path.strip()


def symbol_address(elf, name):
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise LookupError(f"{name} is not in {elf}")


def subsystem_bytes(sections, output_section):
    totals = {name: 0 for name in (*SUBSYSTEMS, "fill", "other")}
    for output, _name, size, path in sections:
        if output == output_section:
            totals[subsystem_of(path)] += size
    return totals


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def print_largest(sections, count):
    """The largest input sections of the resident part: one function or object each."""
    resident = sorted((s for s in sections if s[0] == ".resident" and s[3]), key=lambda s: -s[2])[:count]
    names = [name.split(".")[-1] for _out, name, _size, _path in resident]
    for (_out, _name, size, path), name in zip(resident, demangled(names)):
        print(f"  {size:5} {subsystem_of(path):8} {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--budget", type=int, default=12288, help="most bytes of the fixed part")
    parser.add_argument("--largest", type=int, default=0, help="also list the N largest resident sections")
    args = parser.parse_args()

    image = dosbox.built("PARLOTEX.COM")
    with open(image + ".map") as f:
        sections = list(placed_sections(f.read()))
    fixed = symbol_address(image + ".elf", "TextBuffer")  # offsets count from the PSP

    print(f"fixed resident part: {fixed} bytes (PSP {PSP_BYTES} included; budget {args.budget})")
    for name, storage in STORAGE_SIZES.items():
        total = fixed + storage + TEXT_BUFFER_SLACK
        print(f"resident total {name}: {total} bytes ({(total + 15) // 16} paragraphs)")
    resident = subsystem_bytes(sections, ".resident")
    header = sum(size for output, _n, size, _p in sections if output in (".header", ".entry_jump"))
    for name in SUBSYSTEMS:
        print(f"resident {name}: {resident[name]} bytes")
    print(f"resident header and entry jump: {header} bytes")
    print(f"resident alignment fill: {fixed - PSP_BYTES - header - sum(resident.values()) + resident['fill']} bytes")
    installer = subsystem_bytes(sections, ".installer")
    for name in SUBSYSTEMS:
        if installer[name]:
            print(f"installer part {name}: {installer[name]} bytes")
    if args.largest:
        print_largest(sections, args.largest)
    if fixed > args.budget:
        print(f"FAIL: the fixed part is {fixed - args.budget} bytes over the budget")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
