// The pop-up's entry and exit: from the hot key to the foreground program's next key.
//
// runPopup moves to the PopupStack, ends TALK mode, declines on fewer than 80 columns,
// saves the five menu rows and the cursor (in mode 7 its shape too, which the menu sets
// to lines 12-13), runs the menu, closes the speech device unless TALK mode was chosen,
// and puts rows, cursor and shape back. popupActive is set throughout, so
// the menu's own key reads through the hook never start a second pop-up.
#pragma once

#include "platform/services.h"

// Called by the keyboard hook for the hot key, only while popupActive is clear; returns
// with `foreground` as it came and popupActive clear.
void runPopup(Registers& foreground);

// The five menu rows, cell by cell through the BIOS, to and from the ScreenSaveArea.
void saveMenuRows();
void restoreMenuRows();
