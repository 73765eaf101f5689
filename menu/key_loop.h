// The menu's key loop: reads keys (through the keyboard hook, with readFunction) and
// dispatches them by two tables, extended keys by scan code and character keys by
// character code, until a key leaves the menu.
#pragma once

#include "screen/menu_cursor.h"

// Runs until Esc, or the TALK key with the speech device open; `cursor` is where it
// starts.
void runKeyLoop(MenuCursor cursor);
