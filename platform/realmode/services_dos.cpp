// int 21h: the DOS services of files, devices, date, time and the current directory,
// each one DOS function. Buffers and names are near pointers: DS is the program's own
// segment in every frame.
#include "platform/realmode/interrupts.h"

namespace {

DosResult callDos(Registers& regs) {
    dosInterrupt(regs);
    return dosResultOf(regs);
}

}  // namespace

void dosPrintText(const char* dollarText) {  // int 21h, 09h: DS:DX text up to "$"
    Registers regs = registersFor(0x09);
    regs.dx = offsetOf(dollarText);
    dosInterrupt(regs);
}

uint8_t dosCurrentDrive() {  // int 21h, 19h: AL drive, 0 = A
    Registers regs = registersFor(0x19);
    dosInterrupt(regs);
    return regs.al();
}

DosDate dosGetDate() {  // int 21h, 2Ah: CX year, DH month, DL day, AL weekday
    Registers regs = registersFor(0x2A);
    dosInterrupt(regs);
    return DosDate{regs.cx, regs.dh(), regs.dl(), regs.al()};
}

DosTime dosGetTime() {  // int 21h, 2Ch: CH hour, CL minute, DH second, DL hundredths
    Registers regs = registersFor(0x2C);
    dosInterrupt(regs);
    return DosTime{regs.ch(), regs.cl(), regs.dh(), regs.dl()};
}

DosResult dosCreate(const char* name, uint16_t attribute) {  // int 21h, 3Ch: CX attribute, DS:DX name
    Registers regs = registersFor(0x3C);
    regs.cx = attribute;
    regs.dx = offsetOf(name);
    return callDos(regs);
}

DosResult dosOpen(const char* name, uint8_t access) {  // int 21h, 3Dh: AL access, DS:DX name
    Registers regs = registersFor(0x3D, access);
    regs.dx = offsetOf(name);
    return callDos(regs);
}

DosResult dosClose(uint16_t handle) {  // int 21h, 3Eh: BX handle
    Registers regs = registersFor(0x3E);
    regs.bx = handle;
    return callDos(regs);
}

DosResult dosRead(uint16_t handle, void* buffer, uint16_t count) {  // int 21h, 3Fh: BX, CX, DS:DX
    Registers regs = registersFor(0x3F);
    regs.bx = handle;
    regs.cx = count;
    regs.dx = offsetOf(buffer);
    return callDos(regs);
}

DosResult dosWrite(uint16_t handle, const void* buffer, uint16_t count) {  // int 21h, 40h: BX, CX, DS:DX
    Registers regs = registersFor(0x40);
    regs.bx = handle;
    regs.cx = count;
    regs.dx = offsetOf(buffer);
    return callDos(regs);
}

DosResult dosSeek(uint16_t handle, uint8_t origin, uint32_t offset) {  // int 21h, 42h: AL, BX, CX:DX
    Registers regs = registersFor(0x42, origin);
    regs.bx = handle;
    regs.cx = static_cast<uint16_t>(offset >> 16);
    regs.dx = static_cast<uint16_t>(offset & 0xFFFFu);
    return callDos(regs);
}

DosResult dosIoctlWrite(uint16_t handle, const void* data, uint16_t count) {  // int 21h, 4403h
    Registers regs = registersFor(0x44, 0x03);
    regs.bx = handle;
    regs.cx = count;
    regs.dx = offsetOf(data);
    return callDos(regs);
}

DosResult dosCurrentDirectory(uint8_t drive, char* path64) {  // int 21h, 47h: DL drive, DS:SI
    Registers regs = registersFor(0x47);
    regs.setDl(drive);
    regs.si = offsetOf(path64);
    return callDos(regs);
}
