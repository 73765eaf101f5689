// STACKDMP.COM: run after a pop-up session, it finds the resident PARLOTEX through the
// presence query and writes bytes of the resident copy to STACK.BIN: COUNT bytes from
// OFFSET of the header's segment, both hexadecimal in the command tail ("STACKDMP 695 2FF").
// Exit code 0 when written, 1 for a bad tail, 2 when PARLOTEX does not answer, 3 when
// the file cannot be written.
#include "platform/services.h"

namespace {

constexpr uint16_t presenceSignature = 0x5078;
constexpr uint16_t queryFunction = 0xFFFD;
constexpr uint16_t maximumCount = 4096;

uint8_t copy[maximumCount];

struct HexNumber {
    bool valid;
    uint16_t value;
};

int8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int8_t>(c - 'a' + 10);
    return -1;
}

// One hexadecimal number of at most four digits, after blanks; `at` moves past it.
HexNumber readHex(const char*& at) {
    while (*at == ' ') ++at;
    HexNumber number{false, 0};
    for (uint8_t digits = 0; hexDigit(*at) >= 0; ++digits, ++at) {
        if (digits == 4) return HexNumber{false, 0};
        number.value = static_cast<uint16_t>(number.value * 16 + hexDigit(*at));
        number.valid = true;
    }
    return number;
}

uint16_t residentSegment() {
    Registers query{};
    query.ax = queryFunction;
    query.bx = presenceSignature;
    equipmentInterrupt(query);
    return query.ax == 0xFFFD && query.bx == 0x0004 ? query.cx : 0;
}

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
