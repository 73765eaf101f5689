// PXPOKE.COM: writes bytes into the resident PARLOTEX, found through the presence query:
// "PXPOKE OFFSET BYTE..." (hexadecimal) puts the bytes at OFFSET of the header's segment,
// as a second start of the program does when it revives a copy. Exit code 0 when written,
// 1 for a bad tail, 2 when PARLOTEX does not answer.
#include "platform/services.h"

namespace {

constexpr uint16_t presenceSignature = 0x5078;
constexpr uint16_t queryFunction = 0xFFFD;

int8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int8_t>(c - 'a' + 10);
    return -1;
}

// One hexadecimal number after blanks, or -1 when there is none; `at` moves past it.
int32_t readHex(const char*& at) {
    while (*at == ' ') ++at;
    if (hexDigit(*at) < 0) return -1;
    int32_t value = 0;
    for (uint8_t digits = 0; hexDigit(*at) >= 0; ++digits, ++at) {
        if (digits == 4) return -1;
        value = value * 16 + hexDigit(*at);
    }
    return value;
}

uint16_t residentSegment() {
    Registers query{};
    query.ax = queryFunction;
    query.bx = presenceSignature;
    equipmentInterrupt(query);
    return query.ax == queryFunction && query.bx == 0x0004 ? query.cx : 0;
}

}  // namespace

void startProgram() {
    const char* tail = commandTail();
    int32_t offset = readHex(tail);
    if (offset < 0) dosExit(1);
    const uint16_t segment = residentSegment();
    if (segment == 0) dosExit(2);
    for (int32_t value = readHex(tail); value >= 0 && value <= 0xFF; value = readHex(tail)) {
        pokeByte(segment, static_cast<uint16_t>(offset++), static_cast<uint8_t>(value));
    }
    dosExit(0);
}
