/*
 * Maps names to the virtual PC's character devices and back, and hands written bytes to whatever
 * stands behind each device. An open asks deviceNamed whether the name is a device, the kind is
 * kept in the handle's entry, and later writes on that handle reach deliverToDevice. The speech
 * device's name and state live in the kernel, which is why the lookups take it. Its opens, closes,
 * writes and accepted IOCTL strings go through SpeechDevice::record.
 */
#include "platform/virtualpc/dos_devices.h"

#include <algorithm>
#include <array>

#include "platform/virtualpc/dos_kernel.h"

namespace vpc {

namespace {

struct DeviceEntry {
    std::string_view name;
    DeviceKind device;
};

// The devices every DOS has, by the names it knows them by.
constexpr std::array<DeviceEntry, 8> standardDevices{{
    {"CON", DeviceKind::console},
    {"NUL", DeviceKind::null},
    {"PRN", DeviceKind::printer1},
    {"LPT1", DeviceKind::printer1},
    {"LPT2", DeviceKind::printer2},
    {"AUX", DeviceKind::serial1},
    {"COM1", DeviceKind::serial1},
    {"COM2", DeviceKind::serial2},
}};

std::string upperCase(std::string_view text) {
    std::string out{text};
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; });
    return out;
}

}  // namespace

std::optional<DeviceKind> deviceNamed(std::string_view baseName, const DosKernel& kernel) {
    const std::string wanted = upperCase(baseName);
    // The speech device is tried before the table, so if it is named COM1 it hides the standard
    // COM1. While its name is empty it matches nothing.
    if (kernel.speech.present && !kernel.speech.name.empty() &&
        wanted == upperCase(kernel.speech.name)) {
        return DeviceKind::speech;
    }
    for (const auto& entry : standardDevices) {
        if (entry.name == wanted) return entry.device;
    }
    return std::nullopt;
}

std::string deviceName(DeviceKind device, const DosKernel& kernel) {
    if (device == DeviceKind::speech) return upperCase(kernel.speech.name);
    // The first row of the kind wins, so the table's order decides the name: printer1 comes back
    // as PRN and serial1 as AUX, even when opened as LPT1 or COM1.
    for (const auto& entry : standardDevices) {
        if (entry.device == device) return std::string{entry.name};
    }
    return "?";
}

namespace {
void keep(const DosKernel& kernel, std::string& output, std::string_view bytes) {
    if (kernel.keepDeviceOutput) output += bytes;
}
}  // namespace

void deliverToDevice(DeviceKind device, DosKernel& kernel, std::string_view bytes,
                     uint16_t psp) {
    switch (device) {
        case DeviceKind::console:
            // keepDeviceOutput governs only the kept copy; the callback gets the bytes either way.
            if (kernel.keepDeviceOutput) kernel.console += bytes;
            if (kernel.consoleOutput) kernel.consoleOutput(bytes);
            break;
        case DeviceKind::null: break;
        case DeviceKind::printer1: keep(kernel, kernel.printerOutput[0], bytes); break;
        case DeviceKind::printer2: keep(kernel, kernel.printerOutput[1], bytes); break;
        case DeviceKind::serial1: keep(kernel, kernel.serialOutput[0], bytes); break;
        case DeviceKind::serial2: keep(kernel, kernel.serialOutput[1], bytes); break;
        case DeviceKind::speech:
            kernel.speech.record(SpeechDevice::EventKind::write, std::string{bytes}, psp);
            break;
    }
}

// --- the speech device's record ------------------------------------------------------

std::vector<std::string> SpeechDevice::ioctlStrings() const {
    std::vector<std::string> strings;
    for (const auto& event : events_) {
        if (event.kind == EventKind::ioctl) strings.push_back(event.bytes);
    }
    return strings;
}

std::string SpeechDevice::written() const {
    std::string bytes;
    for (const auto& event : events_) {
        if (event.kind == EventKind::write) bytes += event.bytes;
    }
    return bytes;
}

void SpeechDevice::record(EventKind kind, std::string bytes, uint16_t psp) {
    if (kind == EventKind::open) ++openCount_;
    if (kind == EventKind::close) --openCount_;
    // The backend must run before the bytes are moved into the event, or it would be handed a
    // moved-from string. It is called even when recording is off.
    if (backend) backend(kind, bytes);
    if (recording) events_.push_back(Event{kind, std::move(bytes), psp});
}

}  // namespace vpc
