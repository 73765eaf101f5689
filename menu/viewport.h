// The text window: menu rows 1-3 show the TextBuffer from viewPosition.
#pragma once

#include "menu/menu_cursor.h"

// View at the start of the text, cursor on row 1, column 0, the text rows and the mode
// indicator drawn again.
void showTextFromStart(MenuCursor& cursor);

// The view three lines back or forward; a move that cannot be made does nothing.
void pageUp(MenuCursor& cursor);
void pageDown(MenuCursor& cursor);
