// The on-screen line editor: cursor moves and edits that work on the screen cells alone
// (readMenuCell, writeMenuCell in menuAttribute); nothing goes back into the TextBuffer.
//
// Fields: on row 0 the READ field (columns 5-38) and the WRITE field (46-79), with the
// protected labels at 0-4 and 39-45; on rows 1-4 the whole row (0-79). Blank is 20h only.
#pragma once

#include <stdint.h>

#include "screen/menu_cursor.h"

struct Field {
    uint8_t start;
    uint8_t end;
};

constexpr Field readField = {5, 38};
constexpr Field writeField = {46, 79};
constexpr Field wholeRow = {0, 79};
constexpr uint8_t blank = 0x20;

// Row 0, columns 0-4 and 39-45: the labels, where Delete, Backspace and typing do nothing.
bool isProtectedColumn(MenuCursor cursor);

void moveLeft(MenuCursor& cursor);
void moveRight(MenuCursor& cursor);
void moveHome(MenuCursor& cursor);   // to the field start; from a field start on row 0, to the other field's
void moveEnd(MenuCursor& cursor);    // to the last non-blank character of the field
void moveTab(MenuCursor& cursor);    // to the next multiple of 8, at most 79; from 79 to 0
void moveToNextLine(MenuCursor& cursor);  // Enter: rows 0-2 only

void deleteAtCursor(MenuCursor cursor);
void deleteBeforeCursor(MenuCursor& cursor);  // Backspace
void typeCharacter(MenuCursor& cursor, uint8_t character);
