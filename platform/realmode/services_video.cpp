// int 10h: the video services, each one BIOS function.
#include "platform/realmode/interrupts.h"

void videoSetMode(uint8_t mode) {  // int 10h, 00h: AL mode
    Registers regs = registersFor(0x00, mode);
    videoInterrupt(regs);
}

void videoSetCursorShape(uint8_t startLine, uint8_t endLine) {  // int 10h, 01h: CH start, CL end
    Registers regs = registersFor(0x01);
    regs.cx = makeWord(startLine, endLine);
    videoInterrupt(regs);
}

void videoSetCursor(uint8_t page, uint8_t row, uint8_t column) {  // int 10h, 02h: BH DH DL
    Registers regs = registersFor(0x02);
    regs.setBh(page);
    regs.dx = makeWord(row, column);
    videoInterrupt(regs);
}

CursorState videoGetCursor(uint8_t page) {  // int 10h, 03h: DH row, DL column, CH/CL shape
    Registers regs = registersFor(0x03);
    regs.setBh(page);
    videoInterrupt(regs);
    return CursorState{regs.dh(), regs.dl(), regs.ch(), regs.cl()};
}

void videoScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                   uint8_t bottom, uint8_t right) {  // int 10h, 06h: AL lines, BH fill, CX DX corners
    Registers regs = registersFor(0x06, lines);
    regs.setBh(attribute);
    regs.cx = makeWord(top, left);
    regs.dx = makeWord(bottom, right);
    videoInterrupt(regs);
}

Cell videoReadCell(uint8_t page) {  // int 10h, 08h: AL character, AH attribute
    Registers regs = registersFor(0x08);
    regs.setBh(page);
    videoInterrupt(regs);
    return Cell{regs.al(), regs.ah()};
}

void videoWriteCell(uint8_t page, uint8_t character, uint8_t attribute,
                    uint16_t count) {  // int 10h, 09h: AL character, BL attribute, CX count
    Registers regs = registersFor(0x09, character);
    regs.bx = makeWord(page, attribute);
    regs.cx = count;
    videoInterrupt(regs);
}

void videoTeletype(uint8_t character, uint8_t page, uint8_t color) {  // int 10h, 0Eh: AL, BH, BL
    Registers regs = registersFor(0x0E, character);
    regs.bx = makeWord(page, color);
    videoInterrupt(regs);
}

VideoState videoGetState() {  // int 10h, 0Fh: AL mode, AH columns, BH page
    Registers regs = registersFor(0x0F);
    videoInterrupt(regs);
    return VideoState{regs.al(), regs.ah(), regs.bh()};
}
