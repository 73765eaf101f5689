// STACKUSE.COM: a resident program loaded before PARLOTEX whose int 10h and int 16h
// handlers use 256 bytes of their caller's stack before they pass the call on
// (stack_user_entry.S), as many video BIOSes and keyboard and mouse drivers do: with it,
// the pop-up's stack measurement shows what such a machine adds.
#include "platform/realmode/interrupts.h"
#include "platform/services.h"

extern "C" {
extern FarPointer stackUserPrevious[2];
void stackUserVideoEntry();
void stackUserKeyboardEntry();
extern uint8_t __bss_end[];
}

namespace {

struct HookedVector {
    uint8_t vector;
    void (*entry)();
};

constexpr HookedVector hookedVectors[] = {
    {0x10, stackUserVideoEntry},
    {0x16, stackUserKeyboardEntry},
};

}  // namespace

void startProgram() {
    for (uint8_t i = 0; i < 2; ++i) {
        stackUserPrevious[i] = dosGetVector(hookedVectors[i].vector);
        dosSetVector(hookedVectors[i].vector,
                     FarPointer{offsetOf(reinterpret_cast<const void*>(hookedVectors[i].entry)),
                                programSegment()});
    }
    dosPrintText("STACKUSE: int 10h and int 16h use 256 bytes of their caller's stack\r\n$");
    dosStayResident(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end)));
}
