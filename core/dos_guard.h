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
//   dosCallsUnsafe      true when a DOS call now would run on a DOS stack that the
//                       interrupted call is using: the foreground program was stopped
//                       inside a DOS function (InDOS 1) other than the console ones 01h-0Ch
//                       (during those the functions above 0Ch run on another stack), inside
//                       a DOS call made from within DOS (InDOS above 1), or at the
//                       "Abort, Retry, Fail?" prompt (the critical-error flag, the byte
//                       before InDOS on DOS 3.1 and later)
//   isDosBusy           true while the InDOS byte is nonzero: the menu's busy warning.
//                       It tells the user of any DOS call in progress, the console read
//                       too, while dosCallsUnsafe passes that read, where DOS can still
//                       be called
#pragma once

#include "platform/services.h"

void takeDosVectors();
void giveDosVectorsBack();
bool dosCallsUnsafe();
bool isDosBusy();
