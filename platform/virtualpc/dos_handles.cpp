// The handle functions of the virtual PC's DOS kernel: create, open, close, read, write,
// seek and the IOCTL write, on files of the mounted drives and on character devices.
#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/virtualpc/dos_kernel.h"
#include "platform/virtualpc/dos_kernel_state.h"
#include "platform/virtualpc/dos_names.h"

namespace vpc {

namespace {

constexpr uint8_t accessCodeMask = 0x07;  // the sharing bits above are not modelled
constexpr uint16_t attributeReadOnly = 0x01;
constexpr uint16_t attributeLabelOrDirectory = 0x18;
constexpr uint32_t seekDeviceAnswer = 0;

constexpr uint16_t lowWord(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFFu); }
constexpr uint16_t highWord(uint32_t value) { return static_cast<uint16_t>(value >> 16); }

std::optional<std::size_t> lowestFreeHandle(const ProcessHandles& table) {
    for (std::size_t handle = 0; handle < table.handles.size(); ++handle) {
        if (!table.handles[handle]) return handle;
    }
    return std::nullopt;
}

// Why an open or create of a file found (or not) at `location` is refused; 0 when it
// may go ahead.
uint16_t refusalOf(const HostLocation& location, bool creating, uint8_t access) {
    if (location.isDirectory) return dosAccessDenied;
    if (location.existing && location.isReadOnly && (creating || access != dosAccessRead)) {
        return dosAccessDenied;
    }
    if (!location.existing && !creating) return dosFileNotFound;
    return 0;
}

// Linux text for the DOS bytes; a short write counts the DOS bytes whose text went out
// whole. The pointer moves by the text's bytes, as the host file has them.
DosResult writeLinuxText(OpenEntry& entry, std::string_view bytes, Drive& mounted,
                         const std::vector<std::string>& texts) {
    std::vector<std::size_t> ends;
    const std::string text = linuxTextOf(bytes, &ends, &texts);
    const uint16_t put = text.empty() ? 0
                                      : writeHostFile(entry.file, entry.position, text.data(),
                                                      static_cast<uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)),
                                                      mounted.freeSpace);
    entry.position += put;
    const auto whole = std::upper_bound(ends.begin(), ends.end(), std::size_t{put});
    return dosSuccess(static_cast<uint16_t>(whole - ends.begin()));
}

}  // namespace

DosResult DosKernel::State::openByName(const char* name, uint8_t access,
                                       std::optional<uint16_t> attribute) {
    const bool creating = attribute.has_value();
    if (auto code = takeFailure(creating ? dosFunction::create : dosFunction::open)) {
        return dosFailure(*code);
    }
    if (creating && (*attribute & attributeLabelOrDirectory)) return dosFailure(dosAccessDenied);
    if ((access & accessCodeMask) > dosAccessReadWrite) return dosFailure(dosInvalidAccessCode);
    // a created file is open for reading and writing, whatever its attribute
    access = creating ? dosAccessReadWrite : static_cast<uint8_t>(access & accessCodeMask);

    ProcessHandles* table = currentHandles();
    const auto handle = table ? lowestFreeHandle(*table) : std::nullopt;
    if (!handle) return dosFailure(dosNoHandleLeft);

    // A host's names may hold blanks, which then end a name typed in a field only at the
    // field's end: the blanks after its last character are not part of it.
    std::string_view typed{name};
    if (nameStyle != NameStyle::dos) typed = typed.substr(0, typed.find_last_not_of(' ') + 1);
    const std::optional<std::string> mapped = typedNames ? typedNames(typed) : std::nullopt;
    const std::string_view text = mapped ? std::string_view{*mapped} : typed;
    const auto given = driveOfName(text);
    if (given == '\0') return dosFailure(dosPathNotFound);
    const char letter = given.value_or(currentDrive);
    Drive& mounted = drive(letter);
    const DosName dosName = canonicalName(text, letter, mounted.currentDirectory, nameStyle);
    if (dosName.error) return dosFailure(dosName.error);

    std::optional<DeviceKind> device;
    if (!dosName.leafIsDirectory) device = deviceNamed(baseOf(dosName.leaf), kernel);
    // A bare device name needs no directory search; any other name reads the drive.
    if (device && !dosName.hasDirectoryPart) return openDevice(*table, *handle, *device, access);
    if (auto code = passCriticalError(letter)) return dosFailure(code);
    if (!mounted.folder) return dosFailure(dosPathNotFound);
    const HostLocation location =
        locateOnHost(*mounted.folder, dosName.directories,
                     dosName.leafIsDirectory ? std::string_view{} : dosName.leaf, nameStyle);
    if (location.error) return dosFailure(location.error);
    if (device) return openDevice(*table, *handle, *device, access);
    const bool readOnlyUpdateReads = updatesOfReadOnlyFilesRead && !creating && access == dosAccessReadWrite;
    if (auto code = refusalOf(location, creating, readOnlyUpdateReads ? dosAccessRead : access)) return dosFailure(code);
    return openFile(*table, *handle, letter, dosName, location, access, attribute);
}

DosResult DosKernel::State::openFile(ProcessHandles& table, std::size_t handle, char letter,
                                     const DosName& dosName, const HostLocation& location,
                                     uint8_t access, std::optional<uint16_t> attribute) {
    OpenEntry entry;
    entry.drive = letter;
    entry.dosName = fullDosName(letter, dosName.directories, dosName.leaf);
    entry.access = access;
    if (location.existing) {
        // Only where updates of read-only files read does one come this far.
        const bool readOnlyUpdate = location.isReadOnly && access == dosAccessReadWrite && !attribute;
        bool opensForReading = readOnlyUpdate;
        entry.file = openHostFile(*location.existing, readOnlyUpdate ? dosAccessRead : access, false, false);
        // A file that this machine's user may read but not write (a system-wide file owned
        // by root) opens for reading and writing as on a shared drive: writes through it are
        // refused. Its read-only attribute is another matter, refused before this.
        if (!entry.file.isOpen() && errno == EACCES && access == dosAccessReadWrite && !attribute) {
            entry.file = openHostFile(*location.existing, dosAccessRead, false, false);
            opensForReading = true;
        }
        const int hostError = entry.file.isOpen() ? 0 : errno;
        if (opensForReading) entry.access = dosAccessRead;
        if (kernel.hostFileOpened) kernel.hostFileOpened(*location.existing, hostError);
        if (entry.file.isOpen() && !isDosSizedRegularFile(entry.file)) return dosFailure(dosAccessDenied);
        // 3Ch over an existing file empties it
        if (entry.file.isOpen() && attribute) truncateHostFile(entry.file, drive(letter).freeSpace);
    } else {
        // DOS keeps its names in upper case, so a new file gets an upper-case host name
        entry.file = openHostFile(location.directory / hostNameOf(dosName.leaf, nameStyle), access, true,
                                  (*attribute & attributeReadOnly) != 0);
    }
    if (!entry.file.isOpen()) return dosFailure(dosAccessDenied);
    if (textStyle == TextStyle::linuxText && access == dosAccessRead) entry.utf8 = Utf8FileView::of(entry.file);
    table.handles[handle] = std::move(entry);
    return dosSuccess(static_cast<uint16_t>(handle));
}

// Creating a device's name opens the device, as DOS does.
DosResult DosKernel::State::openDevice(ProcessHandles& table, std::size_t handle,
                                       DeviceKind device, uint8_t access) {
    OpenEntry entry;
    entry.device = device;
    entry.dosName = deviceName(device, kernel);
    entry.access = access;
    table.handles[handle] = std::move(entry);
    if (device == DeviceKind::speech) {  // the one driver here that takes open requests
        kernel.deviceRequest();
        kernel.speech.record(SpeechDevice::EventKind::open, {}, kernel.current_);
    }
    return dosSuccess(static_cast<uint16_t>(handle));
}

DosResult DosKernel::create(const char* name, uint16_t attribute) {
    return state_->openByName(name, dosAccessReadWrite, attribute);
}

DosResult DosKernel::open(const char* name, uint8_t access) {
    return state_->openByName(name, access, std::nullopt);
}

DosResult DosKernel::close(uint16_t handle) {
    if (auto code = state_->takeFailure(dosFunction::close)) return dosFailure(*code);
    OpenEntry* entry = state_->entryOf(handle);
    if (!entry) return dosFailure(dosInvalidHandle);
    // The handle is given back even when the drive fails, so that a drive that is not
    // ready cannot pin a handle for good; the failure is still reported.
    const uint16_t critical = entry->device ? 0 : state_->passCriticalError(entry->drive);
    state_->closeEntry(*entry, current_);
    state_->currentHandles()->handles[handle].reset();
    return critical ? dosFailure(critical) : dosSuccess(0);
}

DosResult DosKernel::read(uint16_t handle, void* buffer, uint16_t count) {
    if (auto code = state_->takeFailure(dosFunction::read)) return dosFailure(*code);
    OpenEntry* entry = state_->entryOf(handle);
    if (!entry) return dosFailure(dosInvalidHandle);
    if (entry->access == dosAccessWrite) return dosFailure(dosAccessDenied);
    count = state_->shortened(dosFunction::read, count);
    if (entry->device) {
        deviceRequest();
        return dosSuccess(0);  // no device here has input waiting
    }
    if (auto code = state_->passCriticalError(entry->drive)) return dosFailure(code);
    std::vector<StandIn> standIns;
    const uint16_t got =
        entry->utf8 ? entry->utf8->read(entry->file, entry->position, buffer, count, standInsRead ? &standIns : nullptr)
                    : readHostFile(entry->file, entry->position, buffer, count);
    entry->position += got;
    if (standInsRead) standInsRead(static_cast<const uint8_t*>(buffer), got, standIns);
    return dosSuccess(got);
}

DosResult DosKernel::write(uint16_t handle, const void* buffer, uint16_t count) {
    if (auto code = state_->takeFailure(dosFunction::write)) return dosFailure(*code);
    OpenEntry* entry = state_->entryOf(handle);
    if (!entry) return dosFailure(dosInvalidHandle);
    if (entry->access == dosAccessRead) return dosFailure(dosAccessDenied);
    count = state_->shortened(dosFunction::write, count);
    if (entry->device) {
        deviceRequest();
        deliverToDevice(*entry->device, *this,
                        std::string_view{static_cast<const char*>(buffer), count}, current_);
        return dosSuccess(count);
    }
    if (auto code = state_->passCriticalError(entry->drive)) return dosFailure(code);
    Drive& mounted = state_->drive(entry->drive);
    if (state_->appendOnly) entry->position = static_cast<uint32_t>(hostFileSize(entry->file));
    const std::string_view bytes{static_cast<const char*>(buffer), count};
    if (state_->textStyle == TextStyle::linuxText)
        return writeLinuxText(*entry, bytes, mounted, textsOfWrite ? textsOfWrite(bytes) : std::vector<std::string>{});
    const uint16_t put =
        writeHostFile(entry->file, entry->position, buffer, count, mounted.freeSpace);
    entry->position += put;
    return dosSuccess(put);
}

DosResult DosKernel::seek(uint16_t handle, uint8_t origin, uint32_t offset) {
    if (auto code = state_->takeFailure(dosFunction::seek)) return dosFailure(*code);
    OpenEntry* entry = state_->entryOf(handle);
    if (!entry) return dosFailure(dosInvalidHandle);
    if (origin > dosSeekFromEnd) return dosFailure(dosInvalidFunction);
    if (entry->device) return dosSuccess(seekDeviceAnswer, seekDeviceAnswer);
    // Offsets from the pointer or the end are signed; DOS lets the sum fall before the
    // start of the file (it wraps here), and later reads and writes there move nothing.
    const uint32_t end = entry->utf8 ? entry->utf8->characterCount(entry->file)
                                     : static_cast<uint32_t>(hostFileSize(entry->file));
    const uint32_t base = origin == dosSeekFromStart   ? 0
                          : origin == dosSeekFromCurrent ? entry->position
                                                         : end;
    entry->position = base + offset;
    return dosSuccess(lowWord(entry->position), highWord(entry->position));
}

DosResult DosKernel::ioctlWrite(uint16_t handle, const void* data, uint16_t count) {
    if (auto code = state_->takeFailure(dosFunction::ioctlWrite)) return dosFailure(*code);
    OpenEntry* entry = state_->entryOf(handle);
    if (!entry) return dosFailure(dosInvalidHandle);
    // Only the speech device's driver takes control data.
    if (entry->device != DeviceKind::speech) return dosFailure(dosInvalidFunction);
    deviceRequest();
    ++speech.ioctlCalls;
    if (speech.refuseIoctlNumber && *speech.refuseIoctlNumber == speech.ioctlCalls) {
        return dosFailure(speech.refuseIoctlCode);
    }
    speech.record(SpeechDevice::EventKind::ioctl,
                  std::string{static_cast<const char*>(data), count}, current_);
    return dosSuccess(count);
}

}  // namespace vpc
