// int 21h and int 27h: interrupt vectors, the InDOS byte, memory, processes and the
// program's own program segment prefix, each one DOS function.
#include "platform/realmode/interrupts.h"

// The program segment prefix lies at offset 0 of the program's segment (linker script).
extern "C" const char programSegmentPrefix[256];

namespace {

constexpr uint16_t commandTailOffset = 0x81;
constexpr uint16_t environmentSegmentOffset = 0x2C;

}  // namespace

void dosSetVector(uint8_t vector, FarPointer handler) {  // int 21h, 25h: AL vector, DS:DX handler
    Registers regs = registersFor(0x25, vector);
    regs.ds = handler.segment;
    regs.dx = handler.offset;
    dosInterrupt(regs);
}

FarPointer dosInDosAddress() {  // int 21h, 34h: ES:BX the InDOS byte
    Registers regs = registersFor(0x34);
    dosInterrupt(regs);
    return FarPointer{regs.bx, regs.es};
}

FarPointer dosGetVector(uint8_t vector) {  // int 21h, 35h: AL vector; ES:BX handler
    Registers regs = registersFor(0x35, vector);
    dosInterrupt(regs);
    return FarPointer{regs.bx, regs.es};
}

DosResult dosReleaseMemory(uint16_t segment) {  // int 21h, 49h: ES block
    Registers regs = registersFor(0x49);
    regs.es = segment;
    dosInterrupt(regs);
    return dosResultOf(regs);
}

void dosExit(uint8_t exitCode) {  // int 21h, 4Ch: AL exit code
    Registers regs = registersFor(0x4C, exitCode);
    dosInterrupt(regs);
    for (;;) {
    }
}

void dosSetProcess(uint16_t psp) {  // int 21h, 50h: BX program segment prefix
    Registers regs = registersFor(0x50);
    regs.bx = psp;
    dosInterrupt(regs);
}

uint16_t dosGetProcess() {  // int 21h, 51h: BX program segment prefix
    Registers regs = registersFor(0x51);
    dosInterrupt(regs);
    return regs.bx;
}

void dosStayResident(uint16_t bytesFromPsp) {  // int 27h: DX bytes kept, CS the PSP's segment
    refuseWithoutRoomFor(bytesFromPsp);
    Registers regs = registersFor(0x00);
    regs.dx = bytesFromPsp;
    stayResidentInterrupt(regs);
    for (;;) {
    }
}

const char* commandTail() {  // PSP:81h
    return &programSegmentPrefix[commandTailOffset];
}

uint16_t environmentSegment() {  // PSP:2Ch
    return peekWord(programSegment(), environmentSegmentOffset);
}
