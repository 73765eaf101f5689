// The processor itself: the interrupt flag, far memory, I/O ports and the program's own
// place in memory.
#include "platform/realmode/interrupts.h"

void disableInterrupts() { asm volatile("cli" ::: "memory"); }  // cli
void enableInterrupts() { asm volatile("sti" ::: "memory"); }   // sti

uint8_t peekByte(uint16_t segment, uint16_t offset) {  // mov al, es:[offset]
    uint8_t value;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovb %%es:(%2), %0\n\tpopw %%es"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

INSTALLER_ONLY void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {  // mov es:[offset], al
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tmovb %2, %%es:(%1)\n\tpopw %%es"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
                 : "memory");
}

INSTALLER_ONLY uint32_t linearAddressOf(const void* object) {  // DS × 16 + offset
    return static_cast<uint32_t>(programSegment()) * 16u + offsetOf(object);
}

uint16_t segmentOf(const void* paragraphAligned) {  // DS + offset / 16
    return static_cast<uint16_t>(programSegment() + offsetOf(paragraphAligned) / 16u);
}

uint8_t portIn(uint16_t port) {  // in al, dx
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void portOut(uint16_t port, uint8_t value) {  // out dx, al
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}
