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
//   dosCallsUnsafe      true when a DOS call now could harm the call it interrupted:
//                       inside a DOS function (InDOS 1) other than the console ones
//                       01h-0Ch, whose stack it would run on; inside a console function
//                       too, but for DOS's idle call (int 28h): elsewhere there DOS's
//                       console driver is at work on a request of DOS's, and a device
//                       request of ours would be built in the same request header and
//                       spoil the key it brings; inside a DOS call made from within DOS
//                       (InDOS above 1); or at the "Abort, Retry, Fail?" prompt (the
//                       critical-error flag, the byte before InDOS on DOS 3.1 and later)
//   insideConsoleCall   InDOS 1 inside a console function 01h-0Ch, no critical error:
//                       where the keyboard hook takes a key for DOS's idle call
//   isDosBusy           true while the InDOS byte is nonzero: the menu's busy warning.
//                       It tells the user of any DOS call in progress, the console read
//                       too, where DOS can still be called from the idle call
#pragma once

#include "platform/services.h"

void takeDosVectors();
void giveDosVectorsBack();
bool dosCallsUnsafe();
bool insideConsoleCall();
bool isDosBusy();
