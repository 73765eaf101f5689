// What keeps the resident part's DOS calls from harming the foreground program, inside
// whose keyboard call they run.
//
//   takeDosVectors      for the pop-up and TALK mode: Ctrl-Break (int 23h) is ignored and
//                       a critical error (int 24h) fails the DOS call, so that neither can
//                       end the foreground program and lose its work. The vectors are
//                       written into the table directly: no DOS call, whatever DOS is doing
//   giveDosVectorsBack  the two vectors as takeDosVectors found them
//   dosCallsUnsafe      true when a DOS call now would corrupt DOS's own stacks: the
//                       foreground program was stopped inside a DOS function beyond the
//                       console ones (InDOS above 1; at 1 DOS is in a console read, where
//                       the functions above 0Ch are safe) or at the "Abort, Retry, Fail?"
//                       prompt (the critical-error flag, the byte before InDOS on DOS 3.1
//                       and later)
//   isDosBusy           true while the InDOS byte is nonzero: the menu's busy warning.
//                       It tells the user of any DOS call in progress, the console read
//                       too, while dosCallsUnsafe passes that read, where DOS can still
//                       be called
#pragma once

#include "platform/services.h"

struct DosVectors {
    FarPointer breakHandler;
    FarPointer criticalErrorHandler;
};

DosVectors takeDosVectors();
void giveDosVectorsBack(const DosVectors& before);
bool dosCallsUnsafe();
bool isDosBusy();
