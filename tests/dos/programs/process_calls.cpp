// PSPPROBE.COM: finds out whether the process calls that need no DOS stack (62h, 51h and
// 50h) answer rightly from inside a DOS call in progress. Started with no tail it hooks
// int 16h (process_calls_entry.S) and stays resident: Alt-Z read by anyone makes the calls
// there and is swallowed. Started with the tail "D" it prints what the last Alt-Z saw:
//   "PSPPROBE n=N indos=I 62=XXXX 51=XXXX set=XXXX back=XXXX own=XXXX"
// (own: the resident copy's segment, which the set made current). Exit code 1 when the
// resident copy is not there.
#include "platform/realmode/interrupts.h"
#include "platform/services.h"

extern "C" {
extern FarPointer probePrevious;
extern FarPointer probeInDos;
extern uint16_t probeResults[6];
void probeKeyboardEntry();
extern uint8_t __bss_end[];
}

namespace {

char line[] = "PSPPROBE n=0000 indos=0000 62=0000 51=0000 set=0000 back=0000 own=0000\r\n$";
constexpr uint8_t fieldEnds[] = {15, 26, 34, 42, 51, 61, 70};

void putHex(uint8_t end, uint16_t value) {
    for (uint8_t i = 0; i < 4; ++i, value = static_cast<uint16_t>(value >> 4)) {
        line[end - 1 - i] = "0123456789ABCDEF"[value & 0xF];
    }
}

uint16_t entryOffset() { return offsetOf(reinterpret_cast<const void*>(probeKeyboardEntry)); }

void printResident() {
    const FarPointer keyboard = dosGetVector(0x16);
    if (keyboard.offset != entryOffset()) {
        dosPrintText("PSPPROBE: not resident\r\n$");
        dosExit(1);
    }
    for (uint8_t i = 0; i < 6; ++i) {
        putHex(fieldEnds[i], peekWord(keyboard.segment, offsetOf(&probeResults[i])));
    }
    putHex(fieldEnds[6], keyboard.segment);
    dosPrintText(line);
    dosExit(0);
}

}  // namespace

void startProgram() {
    const char* tail = commandTail();
    while (*tail == ' ') ++tail;
    if (*tail == 'D') printResident();
    probeInDos = dosInDosAddress();
    probePrevious = dosGetVector(0x16);
    dosSetVector(0x16, FarPointer{entryOffset(), programSegment()});
    dosStayResident(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end)));
}
