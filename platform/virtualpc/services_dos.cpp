// The DOS file, device, date and time services of services.h on the virtual PC: each
// goes to the DOS kernel of the current machine.
#include "platform/services.h"
#include "platform/virtualpc/machine.h"

namespace {

// Every function begins with the stack rule of the function in progress and DOS's
// Ctrl-Break check.
vpc::DosKernel& dos(uint8_t function) {
    vpc::DosKernel& kernel = vpc::Machine::current().dos;
    kernel.enterFunction(function);
    kernel.checkBreak();
    return kernel;
}

}  // namespace

uint8_t dosCurrentDrive() { return dos(0x19).currentDrive(); }
uint16_t dosVersion() { return dos(0x30).version; }
DosDate dosGetDate() { return dos(0x2A).date(); }
DosTime dosGetTime() { return dos(0x2C).time(); }

uint8_t highestNameEndingByte() {
    return vpc::Machine::current().dos.nameStyle() == vpc::NameStyle::dos ? ' ' : ' ' - 1;
}

DosResult dosCreate(const char* name, uint16_t attribute) { return dos(0x3C).create(name, attribute); }
DosResult dosOpen(const char* name, uint8_t access) { return dos(0x3D).open(name, access); }
DosResult dosClose(uint16_t handle) { return dos(0x3E).close(handle); }

DosResult dosRead(uint16_t handle, void* buffer, uint16_t count) {
    return dos(0x3F).read(handle, buffer, count);
}

DosResult dosWrite(uint16_t handle, const void* buffer, uint16_t count) {
    return dos(0x40).write(handle, buffer, count);
}

DosResult dosSeek(uint16_t handle, uint8_t origin, uint32_t offset) {
    return dos(0x42).seek(handle, origin, offset);
}

DosResult dosIoctlWrite(uint16_t handle, const void* data, uint16_t count) {
    return dos(0x44).ioctlWrite(handle, data, count);
}

DosResult dosCurrentDirectory(uint8_t drive, char* path64) {
    return dos(0x47).currentDirectory(drive, path64);
}
