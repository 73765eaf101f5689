// The drawing primitives: every read and write of the menu goes through these, on display
// page `videoPage`, through the BIOS video services (never video memory).
//
// Positions are menu-relative (row 0-4, column 0-79, screen row = menuTopRow + row)
// unless the name says screen. A menuTopRow too low for the five rows on this screen is
// taken as the highest that fits, so the menu never writes below the screen. Reading a cell moves the cursor to it; writing a cell
// leaves the cursor on it; teletype output leaves it after the last character.
//
//   setScreenCursor   02h         cursor to a screen position
//   setMenuCursor     02h         cursor to a menu position
//   readScreenCell    02h 08h     character and attribute at a screen position
//   readMenuCell      02h 08h     character and attribute at a menu position
//   writeMenuCell     02h 09h     a character in menuAttribute (all editing output)
//   showBottomText    02h 0Eh     a NUL-terminated text by teletype on row 4
//   showStatusText    02h 0Eh     the same from column 0 (the status area)
//   drawTextLines     02h 0Eh     lines of a text on the rows from `firstRow` to 3 (a TAB
//                     08h 09h     is put in its cell as a glyph: some teletypes expand it)
//   drawTextRows      06h 02h 0Eh rows 1-3 cleared, then lines of a text on them
//   clearTextRows     06h         rows 1-3 blank in menuAttribute
//   clearMenuWindow   06h         rows 0-4 blank in menuAttribute
//
// Teletype output takes the attribute the cell already has; it shows in menuAttribute
// because the window is cleared in that attribute first.
#pragma once

#include <stdint.h>

#include "platform/services.h"

constexpr uint8_t nameRow = 0;
constexpr uint8_t firstTextRow = 1;
constexpr uint8_t lastTextRow = 3;
constexpr uint8_t bottomRow = 4;
constexpr uint8_t lastColumn = 79;
constexpr uint8_t modeIndicatorColumn = 31;
constexpr uint8_t teletypeColour = 1;  // matters to the BIOS in graphics modes only

// The screen's last row, from the BIOS data area (biosLastRowOffset); 24 where the byte
// says less than the menu's five rows.
uint8_t lastScreenRow();

void setScreenCursor(uint8_t screenRow, uint8_t column);
void setMenuCursor(uint8_t row, uint8_t column);
Cell readScreenCell(uint8_t screenRow, uint8_t column);
Cell readMenuCell(uint8_t row, uint8_t column);
void writeMenuCell(uint8_t row, uint8_t column, uint8_t character);
void showBottomText(const char* text, uint8_t column);
void showStatusText(const char* text);

// Draws the lines of `text` from `firstRow` down to row 3, at most 80 characters of each,
// without clearing. A line ends at CR, whose following byte (the LF) is passed over; the
// text ends at NUL.
void drawTextLines(const uint8_t* text, uint8_t firstRow);
void drawTextRows(const uint8_t* text);

void clearTextRows();
void clearMenuWindow();

// "INS" or "OVR" after overwriteMode, at row 4, column 31.
void showModeIndicator();
