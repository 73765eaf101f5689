// The date and time stamps typed into the menu at the cursor.
//
//   formatDate   DOS 2Ah; "January  5, 1990" into the LineBuffer (12-18 characters, NUL)
//   formatTime   DOS 2Ch; " 9:05am" into the LineBuffer (7 characters, NUL); the hours
//                0-12 are "am" as they are, 13-23 are "pm" less 12
//   insertStamp  the LineBuffer's text written over the cursor's row from its column in
//                menuAttribute, nothing shifted, nothing past column 79; the cursor stays
#pragma once

#include <stdint.h>

#include "screen/menu_cursor.h"

constexpr uint8_t monthCount = 12;
constexpr uint8_t monthNameWidth = 10;  // the name, then blanks

// January to December, each padded with blanks to ten characters (and a NUL after).
extern const char monthNames[monthCount][monthNameWidth + 1];

void formatDate();
void formatTime();
void insertStamp(MenuCursor cursor);
