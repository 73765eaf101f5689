// The interrupt calls of the real-mode platform (register_calls.S): each loads a register
// frame, issues one `int` and stores the registers and flags back into the frame. Only
// the platform's own service wrappers use them.
#pragma once

#include "platform/services.h"

extern "C" {
void videoInterrupt(Registers& regs);          // int 10h
void equipmentListInterrupt(Registers& regs);  // int 11h
void serialInterrupt(Registers& regs);         // int 14h
void keyboardBiosInterrupt(Registers& regs);   // int 16h
void printerInterrupt(Registers& regs);        // int 17h
void timeOfDayInterrupt(Registers& regs);      // int 1Ah
void dosInterrupt(Registers& regs);            // int 21h
void stayResidentInterrupt(Registers& regs);   // int 27h
}

// Ends the program with a message and exit code 1, its hooks taken back out, when the
// memory DOS gave it holds fewer than `bytesFromPsp` bytes; otherwise returns.
// (startup.S, with the installer's code.)
extern "C" __attribute__((regparm(0))) void refuseWithoutRoomFor(uint16_t bytesFromPsp);

// The near address of an object of the program's own: its offset in the one segment that
// holds the whole program (CS = DS = ES = SS).
inline uint16_t offsetOf(const void* object) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// The program's own segment.
inline uint16_t programSegment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// A frame with AH = function and AL = subfunction, DS and ES the program's own segment
// (where every buffer passed lies), every other register 0.
inline Registers registersFor(uint8_t function, uint8_t subfunction = 0) {
    Registers regs{};
    regs.ax = makeWord(function, subfunction);
    regs.ds = programSegment();
    regs.es = regs.ds;
    return regs;
}

// A DOS result from the frame a DOS call left: carry, AX and DX.
inline DosResult dosResultOf(const Registers& regs) {
    return DosResult{regs.ax, regs.dx, regs.carry()};
}
