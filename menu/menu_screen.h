// The menu of one pop-up: its opening, in a fixed order, then the key loop.
#pragma once

// Called once per pop-up after the five screen rows are saved; returns when the user
// leaves the menu (Esc, or F10 into TALK mode).
void runMenu();

// The opening's drawing: the window cleared, the name row and the bottom row from their
// templates, the busy warning when DOS is busy.
void drawMenuFrame();
