// A spoken line, in the menu and in TALK mode alike: the characters of one row from its
// first character above 20h (at or after `fromColumn`) through its last one above 20h,
// the characters between as they stand, then CR LF, in the LineBuffer.
//
//   lastSpokenColumn  searches from column `columns` - 1 down to 0; noSpokenColumn when
//                     every character is 20h or below
//   fillLineBuffer    copies the line; returns its length with the CR LF
#pragma once

#include <stdint.h>

constexpr uint8_t noSpokenColumn = 0xFF;

// The character of a cell: of a menu row, or of a screen row.
using CharacterReader = uint8_t (*)(uint8_t row, uint8_t column);

uint8_t lastSpokenColumn(CharacterReader read, uint8_t row, uint8_t columns);
uint16_t fillLineBuffer(CharacterReader read, uint8_t row, uint8_t fromColumn,
                        uint8_t lastColumn);
