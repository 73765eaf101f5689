// Small helpers for tests that drive the virtual PC (no test framework in here):
// program images from C++ objects, register frames, foreground programs that read keys,
// and a screen dump with the cursor's position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/virtualpc/machine.h"

namespace vpc {

// The bytes of a C++ object as a region of a program image.
template <typename T>
MemoryRegion regionOf(T& object) {
    return MemoryRegion{&object, sizeof object};
}

// Registers with AX (and BX, CX, DX) set, the rest zero, interrupts enabled.
Registers registersWith(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// int `vector` through the vector table of the current machine; the registers it returns.
Registers callInterrupt(uint8_t vector, Registers regs);

// A foreground program that reads `count` keys with int 16h function `function` (00h
// or 10h) and appends each key word to `received`.
ProgramImage keyReader(const std::string& name, int count, uint8_t function,
                       std::vector<uint16_t>& received);

// The mode, the active page as text and a line naming the cursor's row and column, for
// messages of failing tests.
std::string screenDump(const Machine& machine);

}  // namespace vpc
