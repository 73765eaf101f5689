// The character devices of the virtual PC's DOS: which names open them and what each
// does with the bytes written to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vpc {

class DosKernel;

enum class DeviceKind { console, null, printer1, printer2, serial1, serial2, speech };

// The device whose name equals `baseName` (the part of a canonical file name before its
// dot), with the speech device under its current name while it is present.
std::optional<DeviceKind> deviceNamed(std::string_view baseName, const DosKernel& kernel);

// The name the device was opened by, for the kernel's lists of open handles.
std::string deviceName(DeviceKind device, const DosKernel& kernel);

// Where a device's written bytes go: the console string, a printer or serial recording,
// the speech device's events, or nowhere (NUL).
void deliverToDevice(DeviceKind device, DosKernel& kernel, std::string_view bytes,
                     uint16_t psp);

}  // namespace vpc
