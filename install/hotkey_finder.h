// The "M" option without a number: asks for a key combination and prints the "M" option
// that makes it the hot key.
#pragma once

#include <stdint.h>

// Never returns: ends the program with the result, exit 0.
[[noreturn]] void findHotKey();

// `value` as three right-aligned characters, leading zero digits as blanks ("  0", " 50",
// "105"); writes exactly three characters at `into`.
void formatThreeDigits(uint8_t value, char* into);
