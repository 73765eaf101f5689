// int 21h: the DOS services of files, devices, date, time and the current directory,
// each one DOS function. Buffers and names are near pointers: DS is the program's own
// segment throughout.
#include "platform/realmode/interrupts.h"

namespace {

// int 21h with AX, BX, CX and DX loaded; AX, DX and the carry are the answer. One copy
// for the wrappers below: the answer's packing costs more than the call.
__attribute__((noinline)) DosResult dosCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    bool carry;
    asm volatile("calll dosInterrupt"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "memory");
    return DosResult{ax, dx, carry};
}

}  // namespace

uint8_t highestNameEndingByte() { return ' '; }

INSTALLER_ONLY void dosPrintText(const char* dollarText) {  // int 21h, 09h: DS:DX text up to "$"
    uint16_t ax = 0x0900;
    asm volatile("calll dosInterrupt" : "+a"(ax) : "d"(offsetOf(dollarText)) : "memory");
}

INSTALLER_ONLY uint8_t dosCurrentDrive() {  // int 21h, 19h: AL drive, 0 = A
    uint16_t ax = 0x1900;
    asm volatile("calll dosInterrupt" : "+a"(ax));
    return lowByte(ax);
}

INSTALLER_ONLY uint16_t dosVersion() {  // int 21h, 30h: AL major, AH minor (BX CX: OEM, serial)
    uint16_t ax = 0x3000, bx, cx;
    asm volatile("calll dosInterrupt" : "+a"(ax), "=b"(bx), "=c"(cx));
    return makeWord(lowByte(ax), highByte(ax));
}

DosDate dosGetDate() {  // int 21h, 2Ah: CX year, DH month, DL day, AL weekday
    uint16_t ax = 0x2A00, cx, dx;
    asm volatile("calll dosInterrupt" : "+a"(ax), "=c"(cx), "=d"(dx));
    return DosDate{cx, highByte(dx), lowByte(dx), lowByte(ax)};
}

DosTime dosGetTime() {  // int 21h, 2Ch: CH hour, CL minute, DH second, DL hundredths
    uint16_t ax = 0x2C00, cx, dx;
    asm volatile("calll dosInterrupt" : "+a"(ax), "=c"(cx), "=d"(dx));
    return DosTime{highByte(cx), lowByte(cx), highByte(dx), lowByte(dx)};
}

DosResult dosCreate(const char* name, uint16_t attribute) {  // int 21h, 3Ch: CX attribute, DS:DX name
    return dosCall(0x3C00, 0, attribute, offsetOf(name));
}

DosResult dosOpen(const char* name, uint8_t access) {  // int 21h, 3Dh: AL access, DS:DX name
    return dosCall(makeWord(0x3D, access), 0, 0, offsetOf(name));
}

DosResult dosClose(uint16_t handle) {  // int 21h, 3Eh: BX handle
    return dosCall(0x3E00, handle, 0, 0);
}

DosResult dosRead(uint16_t handle, void* buffer, uint16_t count) {  // int 21h, 3Fh: BX, CX, DS:DX
    return dosCall(0x3F00, handle, count, offsetOf(buffer));
}

DosResult dosWrite(uint16_t handle, const void* buffer, uint16_t count) {  // int 21h, 40h: BX, CX, DS:DX
    return dosCall(0x4000, handle, count, offsetOf(buffer));
}

DosResult dosSeek(uint16_t handle, uint8_t origin, uint32_t offset) {  // int 21h, 42h: AL, BX, CX:DX
    return dosCall(makeWord(0x42, origin), handle, static_cast<uint16_t>(offset >> 16),
                   static_cast<uint16_t>(offset & 0xFFFFu));
}

DosResult dosIoctlWrite(uint16_t handle, const void* data, uint16_t count) {  // int 21h, 4403h
    return dosCall(0x4403, handle, count, offsetOf(data));
}

INSTALLER_ONLY DosResult dosCurrentDirectory(uint8_t drive, char* path64) {  // int 21h, 47h: DL drive, DS:SI
    uint16_t ax = 0x4700, dx = drive;
    bool carry;
    asm volatile("calll dosInterrupt"
                 : "+a"(ax), "+d"(dx), "=@ccc"(carry)
                 : "S"(offsetOf(path64))
                 : "memory");
    return DosResult{ax, dx, carry};
}
