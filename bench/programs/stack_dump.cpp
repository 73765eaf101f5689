// STACKDMP.COM: run after a pop-up session, it finds the resident PARLOTEX through the
// presence query and writes bytes of the resident copy to STACK.BIN: COUNT bytes from
// OFFSET of the header's segment, both hexadecimal in the command tail ("STACKDMP 695 2FF").
// Exit code 0 when written, 1 for a bad tail, 2 when PARLOTEX does not answer, 3 when
// the file cannot be written.
#include "tests/dos/programs/resident_copy.h"

namespace {

constexpr uint16_t maximumCount = 4096;

uint8_t copy[maximumCount];

void fail(const char* dollarText, uint8_t code) {
    dosPrintText(dollarText);
    dosExit(code);
}

}  // namespace

void startProgram() {
    const char* tail = commandTail();
    const HexNumber offset = readHex(tail);
    const HexNumber count = readHex(tail);
    if (!offset.valid || !count.valid || count.value > maximumCount) {
        fail("STACKDMP: give OFFSET COUNT in hex, COUNT at most 1000\r\n$", 1);
    }
    const uint16_t segment = residentSegment();
    if (segment == 0) fail("STACKDMP: PARLOTEX is not resident\r\n$", 2);
    for (uint16_t i = 0; i < count.value; ++i) {
        copy[i] = peekByte(segment, static_cast<uint16_t>(offset.value + i));
    }
    const DosResult created = dosCreate("STACK.BIN", 0);
    if (created.carry) fail("STACKDMP: cannot create STACK.BIN\r\n$", 3);
    const DosResult written = dosWrite(created.ax, copy, count.value);
    dosClose(created.ax);
    if (written.carry || written.ax != count.value) fail("STACKDMP: STACK.BIN not written\r\n$", 3);
    dosExit(0);
}
