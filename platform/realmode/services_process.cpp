// int 21h and int 27h: interrupt vectors, the InDOS byte, memory, processes and the
// program's own program segment prefix, each one DOS function. What only the installer
// calls lies in the installer part.
#include "platform/realmode/interrupts.h"

// The program segment prefix lies at offset 0 of the program's segment (linker script).
extern "C" const char programSegmentPrefix[256];

namespace {

constexpr uint16_t commandTailOffset = 0x81;
constexpr uint16_t environmentSegmentOffset = 0x2C;

// int 21h with AH = function, AL = the byte given; ES:BX is the answer (ES restored).
INSTALLER_ONLY FarPointer dosFarAnswer(uint16_t ax) {
    uint16_t bx, es;
    asm volatile("pushw %%es\n\tcalll dosInterrupt\n\tmovw %%es, %w2\n\tpopw %%es"
                 : "+a"(ax), "=b"(bx), "=r"(es));
    return FarPointer{bx, es};
}

}  // namespace

INSTALLER_ONLY void dosSetVector(uint8_t vector, FarPointer handler) {  // int 21h, 25h: AL vector, DS:DX handler
    asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tcalll dosInterrupt\n\tpopw %%ds"
                 :
                 : "a"(makeWord(0x25, vector)), "d"(handler.offset), "r"(handler.segment)
                 : "memory");
}

INSTALLER_ONLY FarPointer dosInDosAddress() {  // int 21h, 34h: ES:BX the InDOS byte
    return dosFarAnswer(0x3400);
}

INSTALLER_ONLY FarPointer dosGetVector(uint8_t vector) {  // int 21h, 35h: AL vector; ES:BX handler
    return dosFarAnswer(makeWord(0x35, vector));
}

INSTALLER_ONLY DosResult dosReleaseMemory(uint16_t segment) {  // int 21h, 49h: ES block
    uint16_t ax = 0x4900;
    bool carry;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tcalll dosInterrupt\n\tpopw %%es"
                 : "+a"(ax), "=@ccc"(carry)
                 : "r"(segment)
                 : "memory");
    return DosResult{ax, 0, carry};
}

INSTALLER_ONLY void dosExit(uint8_t exitCode) {  // int 21h, 4Ch: AL exit code
    asm volatile("int $0x21" : : "a"(makeWord(0x4C, exitCode)) : "memory");
    for (;;) {
    }
}

void dosSetProcess(uint16_t psp) {  // int 21h, 50h: BX program segment prefix
    uint16_t ax = 0x5000;
    asm volatile("calll dosInterrupt" : "+a"(ax) : "b"(psp) : "memory");
}

uint16_t dosGetProcess() {  // int 21h, 51h: BX program segment prefix (resident: the pop-up keeps the foreground's)
    uint16_t ax = 0x5100, bx;
    asm volatile("calll dosInterrupt" : "+a"(ax), "=b"(bx));
    return bx;
}

INSTALLER_ONLY void dosStayResident(uint16_t bytesFromPsp) {  // int 27h: DX bytes kept, CS the PSP's segment
    refuseWithoutRoomFor(bytesFromPsp);
    asm volatile("int $0x27" : : "d"(bytesFromPsp) : "memory");
    for (;;) {
    }
}

INSTALLER_ONLY const char* commandTail() {  // PSP:81h
    return &programSegmentPrefix[commandTailOffset];
}

INSTALLER_ONLY uint16_t environmentSegment() {  // PSP:2Ch
    return peekWord(programSegment(), environmentSegmentOffset);
}
