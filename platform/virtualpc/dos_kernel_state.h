// The inside of the virtual PC's DOS kernel, shared by its source files only.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/virtualpc/dos_devices.h"
#include "platform/virtualpc/dos_host_files.h"
#include "platform/virtualpc/dos_kernel.h"
#include "platform/virtualpc/dos_names.h"
#include "platform/virtualpc/dos_text_files.h"

namespace vpc {

// What one handle refers to: a character device, or a file on a drive with its pointer.
struct OpenEntry {
    std::optional<DeviceKind> device;
    HostFile file;
    char drive = 0;          // the file's drive letter
    std::string dosName;     // "C:\SUB\FILE.TXT", or the device's name
    uint8_t access = dosAccessReadWrite;
    uint32_t position = 0;
    std::optional<Utf8FileView> utf8;  // a UTF-8 file read as code page 437 text
};

struct ProcessHandles {
    std::array<std::optional<OpenEntry>, DosKernel::handlesPerProcess> handles;
};

// Function numbers as error injection names them (AH, and 4403h for the IOCTL write).
namespace dosFunction {
constexpr uint16_t create = 0x3C;
constexpr uint16_t open = 0x3D;
constexpr uint16_t close = 0x3E;
constexpr uint16_t read = 0x3F;
constexpr uint16_t write = 0x40;
constexpr uint16_t seek = 0x42;
constexpr uint16_t ioctlWrite = 0x4403;
constexpr uint16_t currentDirectory = 0x47;
}  // namespace dosFunction

struct DosKernel::State {
    explicit State(DosKernel& owner) : kernel(owner) {}

    DosKernel& kernel;
    std::array<Drive, 26> drives;
    char currentDrive = 'C';
    NameStyle nameStyle = NameStyle::dos;
    std::function<std::optional<std::string>(std::string_view)> typedNames;
    TextStyle textStyle = TextStyle::dosBytes;
    bool appendOnly = false;
    bool updatesOfReadOnlyFilesRead = false;
    std::map<uint16_t, ProcessHandles> processes;
    std::map<uint16_t, std::deque<uint16_t>> failures;     // function: codes, in order
    std::map<uint16_t, std::deque<uint16_t>> shortenings;  // function: byte limits
    DosDate date{1980, 1, 1, 2};
    DosTime time{0, 0, 0, 0};

    Drive& drive(char letter) { return drives[static_cast<std::size_t>(letter - 'A')]; }
    ProcessHandles* currentHandles();
    OpenEntry* entryOf(uint16_t handle);
    std::optional<uint16_t> takeFailure(uint16_t function);
    uint16_t shortened(uint16_t function, uint16_t count);
    uint16_t passCriticalError(char letter);  // 0 to go on, or the code to fail with
    void closeEntry(OpenEntry& entry, uint16_t psp);
    // 3Dh, or 3Ch when `attribute` is given
    DosResult openByName(const char* name, uint8_t access, std::optional<uint16_t> attribute);
    DosResult openDevice(ProcessHandles& table, std::size_t handle, DeviceKind device,
                         uint8_t access);
    DosResult openFile(ProcessHandles& table, std::size_t handle, char letter,
                       const DosName& dosName, const HostLocation& location, uint8_t access,
                       std::optional<uint16_t> attribute);
};

inline DosResult dosSuccess(uint16_t ax, uint16_t dx = 0) { return DosResult{ax, dx, false}; }
inline DosResult dosFailure(uint16_t code) { return DosResult{code, 0, true}; }

}  // namespace vpc
