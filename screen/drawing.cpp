#include "screen/drawing.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t nul = 0x00;
constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;

// A CR, or an LF alone (Linux text, and many DOS files too), ends a line.
bool endsLine(uint8_t character) {
    return character == nul || character == carriageReturn || character == lineFeed;
}

// Older adapters leave the byte 0 and have 25 rows; no text screen is too short for the
// menu, so any such value is taken as theirs.
constexpr uint8_t lastRowOf25 = 24;

}  // namespace

uint8_t lastScreenRow() {
    const uint8_t last = peekByte(biosDataSegment, biosLastRowOffset);
    return last >= menuRows - 1 ? last : lastRowOf25;
}

namespace {

// A menu whose rows would run below the screen is drawn with its last row on the
// screen's last row ("-" takes rows up to 80 whatever the screen has).
uint8_t menuScreenTop() {
    const uint8_t highestTop = static_cast<uint8_t>(lastScreenRow() - (menuRows - 1));
    return residentState.menuTopRow < highestTop ? residentState.menuTopRow : highestTop;
}

uint8_t screenRowOf(uint8_t menuRow) { return static_cast<uint8_t>(menuScreenTop() + menuRow); }

void teletype(uint8_t character) {
    videoTeletype(character, residentState.videoPage, teletypeColour);
}

// Bytes the teletype acts on instead of showing (CR and LF never get here). They keep
// their column, so a line stays on its own row and nothing lands outside the menu window.
bool teletypeMovesCursor(uint8_t character) { return character == 0x07 || character == 0x08; }

void clearMenuRows(uint8_t firstRow, uint8_t lastRow) {
    const uint8_t top = menuScreenTop();
    videoScrollUp(0, residentState.menuAttribute, static_cast<uint8_t>(top + firstRow), 0,
                  static_cast<uint8_t>(top + lastRow), lastColumn);
}

// Passes over the rest of a line that did not fit: returns its CR or LF, or the NUL.
const uint8_t* endOfLine(const uint8_t* text) {
    while (!endsLine(*text)) ++text;
    return text;
}

// TAB is a glyph to a PC BIOS teletype, but some (DOSBox's) expand it to blanks up to the
// next multiple of 8, which runs over the bottom row and off the menu. It is put in its
// cell as a PC BIOS teletype would: the glyph, the cell's own attribute kept.
constexpr uint8_t tab = 0x09;

void showTabGlyph(uint8_t row, uint8_t column) {
    const Cell cell = videoReadCell(residentState.videoPage);
    videoWriteCell(residentState.videoPage, tab, cell.attribute, 1);
    setMenuCursor(row, static_cast<uint8_t>(column + 1));
}

void drawCharacter(uint8_t character, uint8_t row, uint8_t column) {
    if (character == tab) {
        showTabGlyph(row, column);
        return;
    }
    teletype(character);
    if (teletypeMovesCursor(character)) setMenuCursor(row, static_cast<uint8_t>(column + 1));
}

// Draws one line from `text` at the cursor; returns where it stopped: its CR or LF, or
// the NUL.
const uint8_t* drawLine(const uint8_t* text, uint8_t row) {
    uint8_t column = 0;
    while (!endsLine(*text)) {
        drawCharacter(*text, row, column);
        ++column;
        ++text;
        if (column == menuColumns) return endOfLine(text);
    }
    return text;
}

}  // namespace

void setScreenCursor(uint8_t screenRow, uint8_t column) {
    videoSetCursor(residentState.videoPage, screenRow, column);
}

void setMenuCursor(uint8_t row, uint8_t column) { setScreenCursor(screenRowOf(row), column); }

Cell readScreenCell(uint8_t screenRow, uint8_t column) {
    setScreenCursor(screenRow, column);
    return videoReadCell(residentState.videoPage);
}

Cell readMenuCell(uint8_t row, uint8_t column) {
    return readScreenCell(screenRowOf(row), column);
}

void writeMenuCell(uint8_t row, uint8_t column, uint8_t character) {
    setMenuCursor(row, column);
    videoWriteCell(residentState.videoPage, character, residentState.menuAttribute, 1);
}

void showBottomText(const char* text, uint8_t column) {
    setMenuCursor(bottomRow, column);
    for (; *text != '\0'; ++text) teletype(static_cast<uint8_t>(*text));
}

void showStatusText(const char* text) { showBottomText(text, 0); }

void drawTextLines(const uint8_t* text, uint8_t firstRow) {
    for (uint8_t row = firstRow; row <= lastTextRow; ++row) {
        setMenuCursor(row, 0);
        text = drawLine(text, row);
        if (*text == nul) return;
        if (*text++ == carriageReturn) {
            if (*text == nul) return;  // the byte after a CR, passed over untested
            ++text;
        }
        if (*text == nul) return;  // no line after its end
    }
}

void drawTextRows(const uint8_t* text) {
    clearTextRows();
    drawTextLines(text, firstTextRow);
}

void clearTextRows() { clearMenuRows(firstTextRow, lastTextRow); }

void clearMenuWindow() { clearMenuRows(nameRow, bottomRow); }

void showModeIndicator() {
    showBottomText(residentState.modeIndicatorTexts[residentState.overwriteMode & flagOn],
                   modeIndicatorColumn);
}
