// The DOS file, device, date and time services of services.h on the virtual PC: each
// goes to the DOS kernel of the current machine.
#include "platform/services.h"
#include "platform/virtualpc/machine.h"

namespace {

// Every function begins with DOS's Ctrl-Break check.
vpc::DosKernel& dos() {
    vpc::DosKernel& kernel = vpc::Machine::current().dos;
    kernel.checkBreak();
    return kernel;
}

}  // namespace

uint8_t dosCurrentDrive() { return dos().currentDrive(); }
DosDate dosGetDate() { return dos().date(); }
DosTime dosGetTime() { return dos().time(); }

DosResult dosCreate(const char* name, uint16_t attribute) { return dos().create(name, attribute); }
DosResult dosOpen(const char* name, uint8_t access) { return dos().open(name, access); }
DosResult dosClose(uint16_t handle) { return dos().close(handle); }

DosResult dosRead(uint16_t handle, void* buffer, uint16_t count) {
    return dos().read(handle, buffer, count);
}

DosResult dosWrite(uint16_t handle, const void* buffer, uint16_t count) {
    return dos().write(handle, buffer, count);
}

DosResult dosSeek(uint16_t handle, uint8_t origin, uint32_t offset) {
    return dos().seek(handle, origin, offset);
}

DosResult dosIoctlWrite(uint16_t handle, const void* data, uint16_t count) {
    return dos().ioctlWrite(handle, data, count);
}

DosResult dosCurrentDirectory(uint8_t drive, char* path64) {
    return dos().currentDirectory(drive, path64);
}
