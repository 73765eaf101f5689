// The program's own memory block.
#include "platform/realmode/interrupts.h"

uint32_t programMemoryBytes() {  // (PSP:0002 - PSP) paragraphs
    constexpr uint16_t memoryEndOffset = 0x02;
    const uint16_t psp = programSegment();
    return static_cast<uint32_t>(static_cast<uint16_t>(peekWord(psp, memoryEndOffset) - psp)) * 16;
}
