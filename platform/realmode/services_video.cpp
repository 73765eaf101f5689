// int 10h: the video services, each one BIOS function, through videoInterrupt, which
// keeps the registers the BIOS does not answer in (interrupts.h).
#include "platform/realmode/interrupts.h"

#define VIDEO_INT "calll videoInterrupt"

INSTALLER_ONLY void videoSetMode(uint8_t mode) {  // int 10h, 00h: AL mode
    uint16_t ax = mode;
    asm volatile(VIDEO_INT : "+a"(ax) : : "memory");
}

void videoSetCursorShape(uint8_t startLine, uint8_t endLine) {  // int 10h, 01h: CH start, CL end
    uint16_t ax = 0x0100;
    asm volatile(VIDEO_INT : "+a"(ax) : "c"(makeWord(startLine, endLine)) : "memory");
}

void videoSetCursor(uint8_t page, uint8_t row, uint8_t column) {  // int 10h, 02h: BH DH DL
    uint16_t ax = 0x0200;
    asm volatile(VIDEO_INT : "+a"(ax) : "b"(makeWord(page, 0)), "d"(makeWord(row, column))
                 : "memory");
}

CursorState videoGetCursor(uint8_t page) {  // int 10h, 03h: DH row, DL column, CH/CL shape
    uint16_t ax = 0x0300, cx, dx;
    asm volatile(VIDEO_INT : "+a"(ax), "=c"(cx), "=d"(dx) : "b"(makeWord(page, 0)));
    return CursorState{highByte(dx), lowByte(dx), highByte(cx), lowByte(cx)};
}

void videoScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                   uint8_t bottom, uint8_t right) {  // int 10h, 06h: AL lines, BH fill, CX DX corners
    uint16_t ax = makeWord(0x06, lines);
    asm volatile(VIDEO_INT
                 : "+a"(ax)
                 : "b"(makeWord(attribute, 0)), "c"(makeWord(top, left)), "d"(makeWord(bottom, right))
                 : "memory");
}

Cell videoReadCell(uint8_t page) {  // int 10h, 08h: AL character, AH attribute
    uint16_t ax = 0x0800;
    asm volatile(VIDEO_INT : "+a"(ax) : "b"(makeWord(page, 0)));
    return Cell{lowByte(ax), highByte(ax)};
}

void videoWriteCell(uint8_t page, uint8_t character, uint8_t attribute,
                    uint16_t count) {  // int 10h, 09h: AL character, BL attribute, CX count
    uint16_t ax = makeWord(0x09, character);
    asm volatile(VIDEO_INT : "+a"(ax) : "b"(makeWord(page, attribute)), "c"(count) : "memory");
}

void videoTeletype(uint8_t character, uint8_t page, uint8_t color) {  // int 10h, 0Eh: AL, BH, BL
    uint16_t ax = makeWord(0x0E, character);
    asm volatile(VIDEO_INT : "+a"(ax) : "b"(makeWord(page, color)) : "memory");
}

VideoState videoGetState() {  // int 10h, 0Fh: AL mode, AH columns, BH page
    uint16_t ax = 0x0F00, bx;
    asm volatile(VIDEO_INT : "+a"(ax), "=b"(bx));
    return VideoState{lowByte(ax), highByte(ax), highByte(bx)};
}
