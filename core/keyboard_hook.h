// The interrupt 16h hook: every call goes to the handler installed before (kept in
// oldKeyboardVector); only the key reads 00h and 10h are looked at. The hot key opens the
// pop-up (unless one is in progress, when it is an ordinary key); in TALK mode extended
// keys are offered to the TALK handler. A consumed key is replaced by the next one read
// with the same function, so the foreground program never sees it.
#pragma once

#include "platform/services.h"

STACK_ARGUMENTS HookAction keyboardHook(Registers& frame);
