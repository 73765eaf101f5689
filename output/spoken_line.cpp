/*
 * Finds where a row's text ends, then copies it into the shared LineBuffer. lastSpokenColumn has
 * to run first, since its result is what stops fillLineBuffer.
 */
#include "output/spoken_line.h"

#include "core/resident_state.h"
#include "screen/drawing.h"

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;

// The speech paths take every byte of 20h or below as blank, control characters too.
bool isBlank(uint8_t character) { return character <= 0x20; }

uint8_t characterAt(uint8_t screenRow, uint8_t column) {
    return readScreenCell(screenRow, column).character;
}

}  // namespace

uint8_t lastSpokenColumn(uint8_t screenRow, uint8_t columns) {
    // The test sees the count and the body one less: 80 columns are searched from 79 down.
    for (uint8_t column = columns; column-- > 0;) {
        if (!isBlank(characterAt(screenRow, column))) return column;
    }
    return noSpokenColumn;
}

// Needs a character above 20h at lastSpoken, at or after fromColumn: neither loop has another
// bound. Columns 0 to 127 fill 130 bytes.
uint16_t fillLineBuffer(uint8_t screenRow, uint8_t fromColumn, uint8_t lastSpoken) {
    uint8_t column = fromColumn;
    uint8_t character = characterAt(screenRow, column);
    while (isBlank(character)) character = characterAt(screenRow, ++column);  // to lastSpoken
    uint16_t length = 0;
    for (;;) {
        residentState.LineBuffer[length++] = character;
        if (column == lastSpoken) break;
        character = characterAt(screenRow, ++column);
    }
    residentState.LineBuffer[length++] = carriageReturn;
    residentState.LineBuffer[length++] = lineFeed;
    return length;
}
