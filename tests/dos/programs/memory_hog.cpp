// MEMHOG.COM: stays resident with all of its memory block but the last N kilobytes
// ("MEMHOG N", decimal), so that the next program gets about N KB, as in a small upper
// memory block or a full machine. Exit code 1 for a bad tail or too little memory.
#include "platform/realmode/interrupts.h"

namespace {

constexpr uint16_t memoryEndOffset = 0x02;  // PSP:0002, the segment after the block
constexpr uint16_t paragraphsPerKilobyte = 64;

}  // namespace

void startProgram() {
    uint16_t kilobytes = 0;
    for (const char* at = commandTail(); *at != '\r'; ++at) {
        if (*at >= '0' && *at <= '9') kilobytes = static_cast<uint16_t>(kilobytes * 10 + (*at - '0'));
    }
    const uint16_t psp = programSegment();
    const uint16_t block = static_cast<uint16_t>(peekWord(psp, memoryEndOffset) - psp);
    const uint16_t left = static_cast<uint16_t>(kilobytes * paragraphsPerKilobyte);
    if (kilobytes == 0 || block < left + 0x1000) dosExit(1);
    // int 21h, 31h: stay resident with DX paragraphs
    asm volatile("int $0x21" : : "a"(0x3100), "d"(static_cast<uint16_t>(block - left)) : "memory");
    dosExit(1);
}
