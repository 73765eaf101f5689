// The sizes the linker script lays PARLOTEX.COM out by, taken from the code itself as
// absolute symbols, so that the script names no number of its own for them. Nothing
// calls this function; the linker drops it and keeps the symbols.
#include "core/resident_state.h"

#if defined(__i386__)
[[gnu::used]] static void layoutNumbers() {
    asm(".globl headerBytes\n\t.set headerBytes, %c0\n\t"
        ".globl helpTextBytes\n\t.set helpTextBytes, %c1\n\t"
        ".globl popupStackBytes\n\t.set popupStackBytes, %c2"
        :
        : "i"(sizeof(ResidentHeader)), "i"(helpTextLength + 1), "i"(popupStackSize));
}
#endif
