#include "output/file_reader.h"

#include "core/resident_state.h"
#include "output/close_files.h"
#include "output/name_fields.h"
#include "output/status_texts.h"
#include "platform/services.h"

namespace {

constexpr uint8_t lineFeed = 0x0A;

bool readFileIsOpen() { return (residentState.fileFlags & readFileOpen) != 0; }

// Compared up to the first difference only: there, two bytes that end a name (the NUL
// after the stored name against a blank, on DOS) still mean the same name, so text typed
// after the name's end in the field never counts as a change.
bool readNameChanged() {
    const uint8_t* field = readFieldText();
    const char* stored = residentState.readFileName;
    const uint8_t highestEnding = highestNameEndingByte();
    for (uint8_t i = 0; i < nameFieldLength; ++i) {
        const uint8_t storedByte = static_cast<uint8_t>(stored[i]);
        if (field[i] != storedByte) return !(field[i] <= highestEnding && storedByte <= highestEnding);
    }
    return false;
}

// Takes the field's name and opens it for reading at its start; false when DOS refused
// (reported).
bool openReadFile() {
    copyFieldName(readFieldText(), residentState.readFileName);
    residentState.readPosition = 0;
    const DosResult opened = dosOpen(residentState.readFileName, dosAccessRead);
    if (opened.carry) {
        reportError(lowByte(opened.ax));
        return false;
    }
    residentState.readHandle = opened.ax;
    return true;
}

// A full section loses the bytes after its last line end, CR LF or an LF alone: they
// start the next section. A section without an LF is kept whole.
uint16_t lengthUpToLastLineEnd(uint16_t count) {
    for (uint16_t at = count; at-- > 0;) {
        if (TextBuffer[at] == lineFeed) return static_cast<uint16_t>(at + 1);
    }
    return count;
}

void endOfFileReached(uint16_t count) {
    residentState.fileFlags &= static_cast<uint8_t>(~readFileOpen);
    dosClose(residentState.readHandle);
    showStatus(StatusMessage::endOfFile);
    TextBuffer[count] = 0;
}

}  // namespace

void readNextSection() {
    showStatus(StatusMessage::cleared);
    if (fieldStartsBlank(readFieldText())) {
        reportError(errorNoSuchFile);
        return;
    }
    if (readNameChanged()) closeFiles();
    if (!readFileIsOpen() && !openReadFile()) return;
    residentState.fileFlags |= readFileOpen;

    // Not examined: the handle was just opened or has just been read from.
    dosSeek(residentState.readHandle, dosSeekFromStart, residentState.readPosition);
    const uint16_t asked = residentState.sectionSize;
    const DosResult read = dosRead(residentState.readHandle, TextBuffer, asked);
    if (read.carry) {
        TextBuffer[residentState.textLength] = 0;  // whatever a failed read left in it
        reportError(lowByte(read.ax));
        return;
    }
    const uint16_t count = read.ax;
    residentState.textLength = count;
    if (count < asked) {
        endOfFileReached(count);
        return;
    }
    residentState.textLength = lengthUpToLastLineEnd(count);
    residentState.readPosition += residentState.textLength;
    TextBuffer[residentState.textLength] = 0;
}

void closeReadFileOnRequest() {
    if (!readFileIsOpen()) return;
    closeFiles();
    showStatus(StatusMessage::fileClosed);
}
