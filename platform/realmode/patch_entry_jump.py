#!/usr/bin/env python3
"""Writes the short jump over the ResidentHeader into PARLOTEX.COM.

The header is the first thing of the image (offset 100h, file offset 0); its first two
bytes are not part of the header's interface, and the program starts there: they become
JMP SHORT 10Eh, which lands on the near jump to the start-up just past the 14-byte header.
The linker script has checked where the header and that jump lie; this refuses to write
over bytes that are not the header's two free (zero) bytes.
"""
import sys

HEADER_SIZE = 14
JUMP_OVER_HEADER = bytes([0xEB, HEADER_SIZE - 2])


def main(path):
    with open(path, "r+b") as image:
        first = image.read(2)
        if first == JUMP_OVER_HEADER:
            return 0
        if first != b"\0\0":
            sys.exit(f"{path}: bytes 0-1 of the ResidentHeader are {first.hex()}, not free")
        image.seek(0)
        image.write(JUMP_OVER_HEADER)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
