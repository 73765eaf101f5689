// The date and time stamps typed into the menu at the cursor.
#pragma once

#include "menu/menu_cursor.h"

void formatDate();                     // the date text into the LineBuffer
void formatTime();                     // the time text into the LineBuffer
void insertStamp(MenuCursor& cursor);  // the LineBuffer's text typed at the cursor
