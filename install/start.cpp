#include "install/start.h"

#include "core/keyboard_hook.h"
#include "core/presence.h"
#include "core/resident_state.h"
#include "platform/services.h"

namespace {

constexpr uint8_t keyboardVector = 0x16;
constexpr uint8_t equipmentVector = 0x11;

void copyHelpText() {
    for (uint16_t at = 0; at <= helpTextLength; ++at) TextBuffer[at] = builtInHelpText[at];
    residentState.textLength = helpTextLength;
}

uint16_t offsetInHeaderSegment(const void* field) {
    return static_cast<uint16_t>(linearAddressOf(field) - linearAddressOf(&residentHeader));
}

// From the program segment prefix to the end of the TextBuffer and its 16 spare bytes.
uint16_t residentBytes() {
    const uint32_t psp = static_cast<uint32_t>(dosGetProcess()) * 16;
    const uint32_t end =
        linearAddressOf(TextBuffer) + residentState.storageSize + textBufferSlack;
    return static_cast<uint16_t>(end - psp);
}

}  // namespace

void startInstaller() {
    copyHelpText();
    residentHeader.talkMode = 0;
    residentState.storageSize = defaultStorageSize;
    residentState.sectionSize = defaultStorageSize;
    residentState.inDosFlagPtr = dosInDosAddress();
    residentHeader.configPathOffset = offsetInHeaderSegment(residentState.configPath);
    residentHeader.idStringOffset = offsetInHeaderSegment(residentState.idString);
    installHook(keyboardVector, keyboardHook, residentState.oldKeyboardVector);
    installHook(equipmentVector, equipmentHook, residentState.oldEquipmentVector);
    dosStayResident(residentBytes());
}
