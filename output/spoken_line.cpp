#include "output/spoken_line.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;

// The speech paths take every byte of 20h or below as blank, control characters too.
bool isBlank(uint8_t character) { return character <= 0x20; }

}  // namespace

uint8_t lastSpokenColumn(CharacterReader read, uint8_t row, uint8_t columns) {
    for (uint8_t column = columns; column-- > 0;) {
        if (!isBlank(read(row, column))) return column;
    }
    return noSpokenColumn;
}

uint16_t fillLineBuffer(CharacterReader read, uint8_t row, uint8_t fromColumn,
                        uint8_t lastColumn) {
    uint8_t column = fromColumn;
    uint8_t character = read(row, column);
    while (isBlank(character)) character = read(row, ++column);  // stops at lastColumn
    uint16_t length = 0;
    for (;;) {
        residentState.LineBuffer[length++] = character;
        if (column == lastColumn) break;
        character = read(row, ++column);
    }
    residentState.LineBuffer[length++] = carriageReturn;
    residentState.LineBuffer[length++] = lineFeed;
    return length;
}
