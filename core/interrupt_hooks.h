// The resident part's two interrupt handlers, which the installer puts into the vector
// table. They live in resident/ (keyboard_hook.cpp, presence.cpp); declared on this floor
// so that the installer can name them without reaching up into the resident entries.
//
// The interrupt 16h hook: every call goes to the handler installed before (kept in
// oldKeyboardVector); only the key reads 00h and 10h are looked at. The hot key opens the
// pop-up (unless one is in progress, when it is an ordinary key); in TALK mode extended
// keys are offered to the TALK handler. A consumed key is replaced by the next one read
// with the same function, so the foreground program never sees it.
//
// Inside a console read of DOS's (waitingInConsoleRead, core/dos_guard.h), the console
// driver's key polls (01h, 11h) are looked at too: there the hot key or a TALK key is taken, the poll answers that
// no key waits, and the key is acted on at DOS's idle call (int 28h), which DOS makes next
// and which reaches the hook as the key-service call idleCall (platform/services.h).
//
// The interrupt 11h hook: the equipment-list service with two requests of its own, which
// no ordinary caller makes. Everything else goes on to the previous handler (kept in
// oldEquipmentVector), so ordinary callers still get the equipment word.
//
//   presence query   AX FFFDh, BX 5078h, CX 0   ->  BX 0004h, CX the resident segment
//                                                  (CX:0 is the ResidentHeader), AX kept
//   guarded toggle   AX FFFDh, BX FFFDh,        ->  toggleWord ^= DX; when no bit of DX is
//                    CX toggleGuard, DX mask        set afterwards: AX toggleAcknowledged,
//                                                  BX 0004h, CX the resident segment;
//                                                  otherwise the equipment word
//
// Without a resident copy the BIOS answers the query and leaves CX 0.
#pragma once

#include <stdint.h>

#include "platform/presence_calls.h"
#include "platform/services.h"

constexpr uint16_t presenceFunction = PRESENCE_FUNCTION;
constexpr uint16_t presenceSignature = PRESENCE_SIGNATURE;
constexpr uint16_t toggleFunction = TOGGLE_FUNCTION;  // in BX
constexpr uint16_t toggleGuard = 0x5054;         // "PT" in CX: a deliberate toggle
constexpr uint16_t toggleAcknowledged = 0x4F4B;  // "OK" in AX: the mask's bits are clear
constexpr uint16_t headerInterfaceOffset = 0x0004;

STACK_ARGUMENTS HookAction equipmentHook(Registers& frame);

STACK_ARGUMENTS HookAction keyboardHook(Registers& frame);
