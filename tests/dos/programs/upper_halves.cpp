// UPPER32.COM: a resident program loaded before PARLOTEX whose int 10h, 16h and 21h
// handlers change the upper halves of EAX, EBX, ECX, EDX, ESI, EDI and EBP before they
// pass the call on (upper_halves_entry.S), as some video BIOSes and 32-bit drivers do
// without saving them: PARLOTEX's own code must not count on them across a call.
#include "tests/dos/programs/hooking_resident.h"

extern "C" {
extern FarPointer upperHalvesPrevious[3];
void upperHalvesVideoEntry();
void upperHalvesKeyboardEntry();
void upperHalvesDosEntry();
}

namespace {

constexpr HookedVector hookedVectors[] = {
    {0x10, upperHalvesVideoEntry},
    {0x16, upperHalvesKeyboardEntry},
    {0x21, upperHalvesDosEntry},
};

}  // namespace

void startProgram() {
    dosPrintText("UPPER32: int 10h, 16h and 21h change the upper halves of the 32-bit registers\r\n$");
    hookAndStayResident(hookedVectors, upperHalvesPrevious);
}
