// The DOS calls that PARLOTEX makes inside another program's keyboard call (the pop-up's
// and TALK mode's) run as PARLOTEX's own DOS process: every handle they open is then in
// PARLOTEX's handle table, stays valid from one foreground program to the next, and can
// never be taken for, or close, a file of the foreground program.
//
// Both callers run it inside the DOS guard (core/dos_guard.h), whose int 23h and 24h
// handlers keep DOS from ending the current process, which is then PARLOTEX itself.
//
//   becomeResidentProcess      keeps the foreground's process (DOS 51h) and makes
//                              PARLOTEX current (50h); where DOS cannot be called
//                              (dosCallsUnsafe) it makes no call at all, and then nothing
//                              else calls DOS either
//   giveBackForegroundProcess  puts the foreground's back, if it was switched
//
// What is kept lies in static storage, not on the stack (the PopupStack is tight): the
// two callers, the pop-up and TALK mode, never run one inside the other.
#pragma once

#include <stdint.h>

void becomeResidentProcess();
void giveBackForegroundProcess();

// PARLOTEX's program segment prefix: the resident header lies at its offset 100h.
uint16_t residentProcess();
