// A spoken line, in the menu and in TALK mode alike: the characters of one row from its
// first character above 20h (at or after `fromColumn`) through its last one above 20h,
// the characters between as they stand, then CR LF, in the LineBuffer.
//
// Rows are screen rows of the active page (a menu row r is screen row menuTopRow + r);
// the cells are read straight through readScreenCell, which keeps the menu's paths
// shallow on the PopupStack.
//
//   lastSpokenColumn  searches from column `columns` - 1 down to 0; noSpokenColumn when
//                     every character is 20h or below
//   fillLineBuffer    copies the line; returns its length with the CR LF
#pragma once

#include <stdint.h>

constexpr uint8_t noSpokenColumn = 0xFF;

uint8_t lastSpokenColumn(uint8_t screenRow, uint8_t columns);
uint16_t fillLineBuffer(uint8_t screenRow, uint8_t fromColumn, uint8_t lastSpoken);
