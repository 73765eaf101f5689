// PXPOKE.COM: writes bytes into the resident PARLOTEX, found through the presence query:
// "PXPOKE OFFSET BYTE..." (hexadecimal) puts the bytes at OFFSET of the header's segment,
// as a second start of the program does when it revives a copy. Exit code 0 when written,
// 1 for a bad tail, 2 when PARLOTEX does not answer.
#include "tests/dos/programs/resident_copy.h"

void startProgram() {
    const char* tail = commandTail();
    const HexNumber offset = readHex(tail);
    if (!offset.valid) dosExit(1);
    const uint16_t segment = residentSegment();
    if (segment == 0) dosExit(2);
    uint16_t at = offset.value;
    for (HexNumber value = readHex(tail); value.valid && value.value <= 0xFF; value = readHex(tail)) {
        pokeByte(segment, at++, static_cast<uint8_t>(value.value));
    }
    dosExit(0);
}
