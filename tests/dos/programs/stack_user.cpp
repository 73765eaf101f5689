// STACKUSE.COM: a resident program loaded before PARLOTEX whose int 10h and int 16h
// handlers use 256 bytes of their caller's stack before they pass the call on
// (stack_user_entry.S), as many video BIOSes and keyboard and mouse drivers do: with it,
// the pop-up's stack measurement shows what such a machine adds.
#include "tests/dos/programs/hooking_resident.h"

extern "C" {
extern FarPointer stackUserPrevious[2];
void stackUserVideoEntry();
void stackUserKeyboardEntry();
}

namespace {

constexpr HookedVector hookedVectors[] = {
    {0x10, stackUserVideoEntry},
    {0x16, stackUserKeyboardEntry},
};

}  // namespace

void startProgram() {
    dosPrintText("STACKUSE: int 10h and int 16h use 256 bytes of their caller's stack\r\n$");
    hookAndStayResident(hookedVectors, stackUserPrevious);
}
