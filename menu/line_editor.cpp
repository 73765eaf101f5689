#include "menu/line_editor.h"

#include "core/resident_state.h"
#include "screen/drawing.h"

namespace {

constexpr uint8_t tabWidth = 8;

bool onNameRow(MenuCursor cursor) { return cursor.row == nameRow; }

// The field a Delete, Backspace or insertion at `column` works up to: on row 0 the READ
// field for columns up to its end, else the WRITE field.
uint8_t fieldEndFor(MenuCursor cursor) {
    if (onNameRow(cursor) && cursor.column <= readField.end) return readField.end;
    return wholeRow.end;
}

// The field End searches: on row 0, columns 0-45 choose READ and 46-79 WRITE.
Field fieldForEnd(MenuCursor cursor) {
    if (!onNameRow(cursor)) return wholeRow;
    return cursor.column < writeField.start ? readField : writeField;
}

uint8_t characterAt(uint8_t row, uint8_t column) {
    return readMenuCell(row, column).character;
}

// Each cell from `from` to `end` - 1 takes the character of the cell to its right; the
// field end gets a blank.
void pullLeft(uint8_t row, uint8_t from, uint8_t end) {
    for (uint8_t column = from; column < end; ++column) {
        writeMenuCell(row, column, characterAt(row, static_cast<uint8_t>(column + 1)));
    }
    writeMenuCell(row, end, blank);
}

// Each cell from `end` down to `from` + 1 takes the character of the cell to its left;
// the character that stood at the field end is lost.
void pushRight(uint8_t row, uint8_t from, uint8_t end) {
    for (uint8_t column = end; column > from; --column) {
        writeMenuCell(row, column, characterAt(row, static_cast<uint8_t>(column - 1)));
    }
}

// On row 0 a DOS path is typed: ";" becomes ":" and "/" becomes "\".
uint8_t pathCharacter(uint8_t character) {
    if (character == ';') return ':';
    if (character == '/') return '\\';
    return character;
}

}  // namespace

bool isProtectedColumn(MenuCursor cursor) {
    if (!onNameRow(cursor)) return false;
    return cursor.column < readField.start ||
           (cursor.column > readField.end && cursor.column < writeField.start);
}

void moveLeft(MenuCursor& cursor) {
    if (cursor.column > 0) --cursor.column;
}

void moveRight(MenuCursor& cursor) {
    if (cursor.column < lastColumn) ++cursor.column;
}

void moveHome(MenuCursor& cursor) {
    if (!onNameRow(cursor)) {
        cursor.column = wholeRow.start;
    } else if (cursor.column == readField.start || cursor.column > writeField.start) {
        cursor.column = writeField.start;
    } else {
        cursor.column = readField.start;
    }
}

void moveEnd(MenuCursor& cursor) {
    const Field field = fieldForEnd(cursor);
    uint8_t column = field.end;
    while (column != field.start && characterAt(cursor.row, column) == blank) --column;
    cursor.column = column;
}

void moveTab(MenuCursor& cursor) {
    if (cursor.column == lastColumn) {
        cursor.column = 0;
        return;
    }
    const uint8_t nextStop = static_cast<uint8_t>((cursor.column / tabWidth + 1) * tabWidth);
    cursor.column = nextStop < lastColumn ? nextStop : lastColumn;
}

void moveToNextLine(MenuCursor& cursor) {
    if (cursor.row >= lastTextRow) return;
    ++cursor.row;
    cursor.column = 0;
}

void deleteAtCursor(MenuCursor cursor) {
    if (cursor.column == lastColumn) {
        writeMenuCell(cursor.row, cursor.column, blank);
        return;
    }
    if (isProtectedColumn(cursor)) return;
    pullLeft(cursor.row, cursor.column, fieldEndFor(cursor));
}

void deleteBeforeCursor(MenuCursor& cursor) {
    if (cursor.column == 0) return;
    if (onNameRow(cursor) &&
        (cursor.column == readField.start || cursor.column == writeField.start)) {
        return;
    }
    pullLeft(cursor.row, static_cast<uint8_t>(cursor.column - 1), fieldEndFor(cursor));
    --cursor.column;
}

void typeCharacter(MenuCursor& cursor, uint8_t character) {
    if (onNameRow(cursor)) character = pathCharacter(character);
    const uint8_t end = fieldEndFor(cursor);
    const bool atFieldEnd = cursor.column == end;
    if (!isSet(residentState.overwriteMode) && !atFieldEnd) {
        pushRight(cursor.row, cursor.column, end);
    }
    writeMenuCell(cursor.row, cursor.column, character);
    if (cursor.column < lastColumn) ++cursor.column;
}
