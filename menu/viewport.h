// The text window: menu rows 1-3 show the TextBuffer from viewPosition, which is the text
// start or a position right after an LF and before the text end.
//
//   showTextFromStart  view at the text start, cursor on row 1, column 0, the text rows
//                      and the mode indicator drawn again
//   pageUp             the view three lines back (to the text start when fewer lie
//                      above), cursor row 3, redrawn; at the text start nothing happens
//   pageDown           the view three lines forward, cursor row 1, redrawn, unless no
//                      line follows the three shown: then nothing happens
//
// Paging counts LF bytes; the cursor's column never changes. A refused move draws nothing.
#pragma once

#include "screen/menu_cursor.h"

void showTextFromStart(MenuCursor& cursor);
void pageUp(MenuCursor& cursor);
void pageDown(MenuCursor& cursor);
