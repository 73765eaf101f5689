// Decimal numbers of the command line and the configuration file.
#pragma once

#include <stdint.h>

struct ParsedNumber {
    bool found;        // false: no digit after the blanks and tabs
    uint32_t value;    // modulo 2^32
    const char* next;  // the first character that is neither digit nor comma (or, when
                       // nothing was found, the character that is not a digit)
};

// Skips blanks and tabs, then reads digits; a comma after the first digit is skipped
// wherever it stands, a comma before it ends the number unread.
ParsedNumber parseNumber(const char* at);
