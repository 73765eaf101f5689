// The BIOS data area's time-of-day count, read directly.
#include "platform/realmode/interrupts.h"

TickReading biosTickCount() {  // 0040:006Ch count, 0040:0070h midnight flag, interrupts off
    uint32_t ticks;
    uint8_t midnight;
    asm volatile("pushfw\n\tcli\n\tpushw %%es\n\tpushw $0x40\n\tpopw %%es\n\t"
                 "movl %%es:0x6C, %0\n\tmovb %%es:0x70, %1\n\tpopw %%es\n\tpopfw"
                 : "=r"(ticks), "=q"(midnight)
                 :
                 : "memory");
    return TickReading{ticks, midnight};
}
