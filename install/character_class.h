// Character classes on one byte, ASCII only: no letter of code page 437 beyond ASCII
// counts. Used by the editor, the option parser and the number reader.
#pragma once

#include <stdint.h>

bool isDigit(uint8_t c);        // "0" to "9"
bool isUpperLetter(uint8_t c);  // "A" to "Z"
bool isLowerLetter(uint8_t c);  // "a" to "z"

struct LetterCase {
    uint8_t code;   // upper-case letter, or the byte unchanged
    bool isLetter;
};

// An upper-case letter unchanged, a lower-case one less 20h; any other byte unchanged
// and reported as not a letter.
LetterCase toUpperLetter(uint8_t c);
