#!/usr/bin/env python3
"""Writes the short jump over the ResidentHeader into PARLOTEX.COM.

The header is the first thing of the image (offset 100h, file offset 0); its first two
bytes are not part of the header's interface, and the program starts there: they become
JMP SHORT 10Eh, which lands on the near jump to the start-up just past the 14-byte header.
The linker script has checked where the header and that jump lie; this refuses to write
over bytes that are not the header's two free (zero) bytes. The header's size is the
ELF image's absolute symbol headerBytes (install/layout_numbers.cpp).

    patch_entry_jump.py PROGRAM.COM PROGRAM.COM.elf
"""
import subprocess
import sys


def header_size(elf):
    symbols = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == "headerBytes":
            return int(fields[0], 16)
    sys.exit(f"{elf}: no headerBytes symbol")


def main(path, elf):
    jump_over_header = bytes([0xEB, header_size(elf) - 2])
    with open(path, "r+b") as image:
        first = image.read(2)
        if first == jump_over_header:
            return 0
        if first != b"\0\0":
            sys.exit(f"{path}: bytes 0-1 of the ResidentHeader are {first.hex()}, not free")
        image.seek(0)
        image.write(jump_over_header)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
