// int 11h, 14h, 16h, 17h and 1Ah: equipment list, serial ports, keyboard, printers and
// the time of day, each one BIOS function.
#include "platform/realmode/interrupts.h"

void equipmentInterrupt(Registers& regs) {  // int 11h: AX equipment word
    equipmentListInterrupt(regs);
}

uint8_t serialSend(uint8_t port, uint8_t character) {  // int 14h, 01h: AL, DX port; AH status
    Registers regs = registersFor(0x01, character);
    regs.dx = port;
    serialInterrupt(regs);
    return regs.ah();
}

void keyboardInterrupt(Registers& regs) {  // int 16h, function in AH
    keyboardBiosInterrupt(regs);
}

uint8_t printerSend(uint8_t printer, uint8_t character) {  // int 17h, 00h: AL, DX printer; AH status
    Registers regs = registersFor(0x00, character);
    regs.dx = printer;
    printerInterrupt(regs);
    return regs.ah();
}

TickReading timerTicks() {  // int 1Ah, 00h: CX:DX ticks, AL midnight
    Registers regs = registersFor(0x00);
    timeOfDayInterrupt(regs);
    return TickReading{(static_cast<uint32_t>(regs.cx) << 16) | regs.dx, regs.al()};
}
