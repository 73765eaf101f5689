// One menu row sent to a printer or a serial port through the BIOS, character by
// character, or handed to the speech device, after what the WRITE field holds.
//
//   sendLine  the cursor's row (whichever of the five menu rows it is on) from
//             `startColumn` through its last character other than 20h. The WRITE field
//             "p1", "p2", "s1" or "s2" (lower case, then a byte of 20h or below) picks
//             int 17h or int 14h and the unit; a slash escape sends a control character
//             ("/" and 40h-60h: that minus 40h; "//": "/"); CR LF follows when the
//             target's option is on. Any other non-empty field goes to the speech path,
//             which speaks from the cursor's column. Shows "nothing ════" for an empty
//             field or nothing to send, "Off line ═══" when a character fails; a line
//             sent shows nothing. The cursor does not move.
#pragma once

#include <stdint.h>

#include "screen/menu_cursor.h"

void sendLine(MenuCursor cursor, uint8_t startColumn);
