/*
 * Fills in the resident state's starting values, then hands over to the command tail. That call
 * comes last because it does not return, and the options it reads act on these defaults.
 */
#include "install/start.h"

#include "core/resident_state.h"
#include "install/command_line.h"
#include "platform/services.h"

namespace {

void copyHelpText() {
    // Runs up to and including helpTextLength, to copy the closing NUL too.
    for (uint16_t at = 0; at <= helpTextLength; ++at) TextBuffer[at] = builtInHelpText[at];
    residentState.textLength = helpTextLength;
}

uint16_t offsetInHeaderSegment(const void* field) {
    return static_cast<uint16_t>(linearAddressOf(field) - linearAddressOf(&residentHeader));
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
    parseCommandTail(commandTail());
}
