/*
 * Classifies single bytes by ASCII range comparisons; toUpperLetter() builds on the two letter
 * tests to fold case.
 */
#include "install/character_class.h"

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isUpperLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLowerLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }

LetterCase toUpperLetter(uint8_t c) {
    if (isUpperLetter(c)) return {c, true};
    if (isLowerLetter(c)) return {static_cast<uint8_t>(c - 0x20), true};
    return {c, false};
}
