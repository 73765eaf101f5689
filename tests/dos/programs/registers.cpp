// REGS32.COM: calls through the resident PARLOTEX's hooks with an upper half of its own
// in every 32-bit register, and writes what came back to REGS.BIN: per call EAX EBX ECX
// EDX ESI EDI EBP (32 bits each), DS and ES, then last the BIOS equipment word.
//   1. int 11h, the presence query: answered by the hook
//   2. int 11h, a toggle with a wrong guard: passed on by the hook to the BIOS
//   3. int 16h, 00h: the hook reads the key from the handler before it and answers
#include "platform/services.h"

extern "C" uint32_t registersBefore[7];
extern "C" uint32_t registersAfter[8];  // the last one holds DS (low) and ES (high)
extern "C" void equipmentCallWithAllRegisters();
extern "C" void keyboardCallWithAllRegisters();

uint32_t registersBefore[7];
uint32_t registersAfter[8];

namespace {

constexpr uint8_t calls = 3;
uint32_t results[calls * 8 + 1];

// The upper halves 1111h, 2222h, ... 7777h over the given lower halves.
void setRegisters(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    const uint16_t lower[7] = {ax, bx, cx, dx, 0x5A5A, 0xA5A5, 0x0BB0};
    for (uint8_t i = 0; i < 7; ++i) {
        registersBefore[i] = (static_cast<uint32_t>(0x1111u * (i + 1)) << 16) | lower[i];
    }
}

void keep(uint8_t call) {
    for (uint8_t i = 0; i < 8; ++i) results[call * 8 + i] = registersAfter[i];
}

}  // namespace

void startProgram() {
    setRegisters(0xFFFD, 0x5078, 0x0000, 0x1234);
    equipmentCallWithAllRegisters();
    keep(0);
    setRegisters(0xFFFD, 0xFFFD, 0x1234, 0x0001);
    equipmentCallWithAllRegisters();
    keep(1);
    setRegisters(0x0000, 0x0000, 0x0000, 0x0000);
    keyboardCallWithAllRegisters();
    keep(2);
    results[calls * 8] = peekWord(biosDataSegment, 0x0010);
    const DosResult created = dosCreate("REGS.BIN", 0);
    if (created.carry) dosExit(1);
    dosWrite(created.ax, results, sizeof results);
    dosClose(created.ax);
    dosExit(0);
}
