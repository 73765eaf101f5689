// The speaker beep: a tone of about 896 Hz from channel 2 of the interval timer, until
// the second tick of the BIOS time-of-day count (a whole tick at least, 55 to 110 ms:
// the first may come at once), read from the BIOS
// data area: int 1Ah 00h would take the midnight flag that DOS needs to change the date.
// Neither function changes any state of the program; port 61h is given back as it was.
//
//   beep           unconditional (TALK mode's failures and its end)
//   beepIfEnabled  beep when optBeep is on (the menu's errors and refusals)
#pragma once

void beep();
void beepIfEnabled();
