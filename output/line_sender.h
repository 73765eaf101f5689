// One screen line of the menu sent to a printer, a serial port or the speech device,
// after the WRITE field.
#pragma once

#include <stdint.h>

#include "menu/menu_cursor.h"

void sendLine(MenuCursor cursor, uint8_t startColumn);
