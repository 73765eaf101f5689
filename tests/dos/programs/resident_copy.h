// For the small test programs that reach into the resident PARLOTEX: its segment through
// the presence query, and the hexadecimal numbers of their command tails.
#pragma once

#include "core/interrupt_hooks.h"
#include "platform/services.h"

struct HexNumber {
    bool valid;
    uint16_t value;
};

inline int8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int8_t>(c - 'a' + 10);
    return -1;
}

// One hexadecimal number of at most four digits, after blanks; `at` moves past it.
inline HexNumber readHex(const char*& at) {
    while (*at == ' ') ++at;
    HexNumber number{false, 0};
    for (uint8_t digits = 0; hexDigit(*at) >= 0; ++digits, ++at) {
        if (digits == 4) return HexNumber{false, 0};
        number.value = static_cast<uint16_t>(number.value * 16 + hexDigit(*at));
        number.valid = true;
    }
    return number;
}

// The resident copy's header segment, or 0 when no copy answers.
inline uint16_t residentSegment() {
    Registers query{};
    query.ax = presenceFunction;
    query.bx = presenceSignature;
    equipmentInterrupt(query);
    return query.ax == presenceFunction && query.bx == headerInterfaceOffset ? query.cx : 0;
}
