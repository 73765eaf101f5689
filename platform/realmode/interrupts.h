// What the real-mode platform's service wrappers share. Each wrapper issues its one `int`
// from an asm statement that names the registers it loads and the ones the service
// answers in, as a call of videoInterrupt, dosInterrupt, serialInterrupt,
// printerInterrupt or timeInterrupt (register_calls.S): those keep the 32-bit registers
// the compiled code counts on whole, whatever the handler does with them, and clear DF,
// since a handler may return with it set and the compiler's string instructions count on
// it clear.
#pragma once

#include "platform/services.h"

// Code only the installer runs: PARLOTEX.COM places it in the installer part, which DOS
// gets back when the program goes resident (the linker refuses a call from the resident
// part into it).
#define INSTALLER_ONLY __attribute__((section(".installer.text"), noinline))
// Constant data only such code reads.
#define INSTALLER_ONLY_DATA __attribute__((section(".installer.rodata")))

// `int vector` with a whole register frame: the handler the vector table holds now,
// called as callHandler calls it. `regs` goes in and comes back with the answer.
extern "C" void interruptCall(uint8_t vector, Registers& regs);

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
