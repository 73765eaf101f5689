// The sizes the linker script lays PARLOTEX.COM out by (and the bench checks it by),
// taken from the code itself as absolute symbols, so that neither names a number of its
// own for them. Nothing
// calls this function; the linker drops it and keeps the symbols.
#include "core/resident_state.h"

#if defined(__i386__)
[[gnu::used]] static void layoutNumbers() {
    asm(".globl headerBytes\n\t.set headerBytes, %c0\n\t"
        ".globl helpTextBytes\n\t.set helpTextBytes, %c1\n\t"
        ".globl popupStackBytes\n\t.set popupStackBytes, %c2\n\t"
        ".globl bannerBytes\n\t.set bannerBytes, %c3"
        :
        : "i"(sizeof(ResidentHeader)), "i"(helpTextLength + 1), "i"(popupStackSize), "i"(installBannerSize + 1));
}
#endif
