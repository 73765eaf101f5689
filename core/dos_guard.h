// What keeps the resident part's DOS calls from harming the foreground program, inside
// whose keyboard call they run.
//
//   takeDosVectors      for the pop-up and TALK mode: Ctrl-Break is ignored both where the
//                       BIOS reports it (int 1Bh, whose handler also clears the BIOS's own
//                       record of it, so DOS never learns of it and never acts on it
//                       afterwards) and where DOS would act (int 23h), and a critical
//                       error (int 24h) fails the DOS call, so that nothing can end the
//                       foreground program and lose its work. The vectors are written into
//                       the table directly: no DOS call, whatever DOS is doing
//   giveDosVectorsBack  the three vectors as takeDosVectors found them (kept in static
//                       storage, not on the tight PopupStack: the pop-up and TALK mode,
//                       its two callers, never run one inside the other)
//   dosCallsUnsafe      true whenever DOS is busy (InDOS set, or the critical-error flag,
//                       the byte before InDOS on DOS 3.1 and later, at the "Abort, Retry,
//                       Fail?" prompt), but for DOS's idle call (int 28h) inside a console
//                       read, where DOS's rules allow the functions above 0Ch. Elsewhere a
//                       DOS call would run on the stack of the call it interrupted, or,
//                       inside a console function, while DOS's console driver works on a
//                       request of DOS's: a device request of ours would be built in the
//                       same request header and spoil the key that read brings
//   waitingInConsoleRead  InDOS 1 inside a console function that waits for a key (01h,
//                       07h, 08h, 0Ah, 0Ch), no critical error: where DOS makes its idle
//                       call while no key waits, and so where the keyboard hook takes a
//                       key for that call
//   isDosBusy           true while the InDOS byte is nonzero: the menu's busy warning.
//                       It tells the user of any DOS call in progress, the console read
//                       too, where DOS can still be called from the idle call
#pragma once

#include "platform/services.h"

void takeDosVectors();
void giveDosVectorsBack();
bool dosCallsUnsafe();
bool waitingInConsoleRead();
bool isDosBusy();
