// The register values that the real-mode entry stubs test or pass before any C++ runs
// (platform/realmode/hook_entry.S is run through the C preprocessor), so they are macros
// here: the presence interface's, which the system names as constants in
// core/interrupt_hooks.h, and the idle call's key-service call (platform/services.h).
// Nothing else spells these numbers.
#pragma once

#define PRESENCE_FUNCTION 0xFFFD   // AX of both requests
#define PRESENCE_SIGNATURE 0x5078  // BX of the presence query
#define TOGGLE_FUNCTION 0xFFFD     // BX of the guarded toggle

#define IDLE_CALL 0xFE28           // AX of the int 16h call that DOS's idle call becomes
