// The presence interface's register values that the real-mode int 11h entry stub tests
// before any C++ runs (platform/realmode/hook_entry.S is run through the C preprocessor),
// so they are macros here; the system names them as constants in core/interrupt_hooks.h.
// Nothing else spells these numbers.
#pragma once

#define PRESENCE_FUNCTION 0xFFFD   // AX of both requests
#define PRESENCE_SIGNATURE 0x5078  // BX of the presence query
#define TOGGLE_FUNCTION 0xFFFD     // BX of the guarded toggle
