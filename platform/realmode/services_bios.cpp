// int 11h, 14h, 16h, 17h and 1Ah: equipment list, serial ports, keyboard, printers and
// the time of day, each one BIOS function. The two calls with a whole register frame go
// through the vector table as `int` does (interruptCall, register_calls.S).
#include "platform/realmode/interrupts.h"

INSTALLER_ONLY void equipmentInterrupt(Registers& regs) {  // int 11h: AX equipment word
    interruptCall(0x11, regs);
}

uint8_t serialSend(uint8_t port, uint8_t character) {  // int 14h, 01h: AL, DX port; AH status
    uint16_t ax = makeWord(0x01, character);
    asm volatile("calll serialInterrupt" : "+a"(ax) : "d"(static_cast<uint16_t>(port)));
    return highByte(ax);
}

void keyboardInterrupt(Registers& regs) {  // int 16h, function in AH
    interruptCall(0x16, regs);
}

uint8_t printerSend(uint8_t printer, uint8_t character) {  // int 17h, 00h: AL, DX printer; AH status
    uint16_t ax = character;
    asm volatile("calll printerInterrupt" : "+a"(ax) : "d"(static_cast<uint16_t>(printer)));
    return highByte(ax);
}

TickReading timerTicks() {  // int 1Ah, 00h: CX:DX ticks, AL midnight
    uint16_t ax = 0x0000, cx, dx;
    asm volatile("calll timeInterrupt" : "+a"(ax), "=c"(cx), "=d"(dx));
    return TickReading{(static_cast<uint32_t>(cx) << 16) | dx, lowByte(ax)};
}
