// UPPER32.COM: a resident program loaded before PARLOTEX whose int 10h, 16h and 21h
// handlers change the upper halves of EAX, EBX, ECX, EDX, ESI, EDI and EBP before they
// pass the call on (upper_halves_entry.S), as some video BIOSes and 32-bit drivers do
// without saving them: PARLOTEX's own code must not count on them across a call.
#include "platform/realmode/interrupts.h"
#include "platform/services.h"

extern "C" {
extern FarPointer upperHalvesPrevious[3];
void upperHalvesVideoEntry();
void upperHalvesKeyboardEntry();
void upperHalvesDosEntry();
extern uint8_t __bss_end[];
}

namespace {

struct HookedVector {
    uint8_t vector;
    void (*entry)();
};

constexpr HookedVector hookedVectors[] = {
    {0x10, upperHalvesVideoEntry},
    {0x16, upperHalvesKeyboardEntry},
    {0x21, upperHalvesDosEntry},
};

}  // namespace

void startProgram() {
    for (uint8_t i = 0; i < 3; ++i) {
        upperHalvesPrevious[i] = dosGetVector(hookedVectors[i].vector);
        dosSetVector(hookedVectors[i].vector,
                     FarPointer{offsetOf(reinterpret_cast<const void*>(hookedVectors[i].entry)),
                                programSegment()});
    }
    dosPrintText("UPPER32: int 10h, 16h and 21h change the upper halves of the 32-bit registers\r\n$");
    dosStayResident(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end)));
}
