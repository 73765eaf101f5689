#include "output/speech.h"

#include "core/dos_guard.h"
#include "core/resident_state.h"
#include "screen/drawing.h"
#include "output/beep.h"
#include "output/close_files.h"
#include "output/name_fields.h"
#include "output/spoken_line.h"
#include "output/status_texts.h"
#include "platform/services.h"

namespace {

constexpr uint8_t blank = 0x20;

void setSpeechMark(char first, char second) {
    residentState.BottomLine[speechMarkColumn] = first;
    residentState.BottomLine[speechMarkColumn + 1] = second;
}

void markUnavailable() { setSpeechMark('N', 'O'); }

// True when every control string was taken, up to the first of length 0.
bool sendControlStrings() {
    for (const ControlString& entry : residentState.speechControlStrings) {
        if (entry.length == 0) return true;
        if (dosIoctlWrite(residentState.speechHandle, entry.text, entry.length).carry) return false;
    }
    return true;
}

// The WRITE field starts with the device name, byte for byte, and a blank right after.
bool writeFieldNamesDevice() {
    const uint8_t* field = writeFieldText();
    const char* name = residentState.speechDeviceName;
    for (uint8_t at = 0; at < speechDeviceNameSize; ++at) {
        if (field[at] != static_cast<uint8_t>(name[at])) return field[at] == blank && name[at] == '\0';
    }
    return false;
}

void nothingToSpeak() {
    showStatus(StatusMessage::nothingToSend);
    beepIfEnabled();
}

}  // namespace

static_assert(menuColumns + 2 <= lineBufferSize);

// With DOS where it cannot be called (see dos_guard.h) the device is not opened, so the
// menu shows "NO" and every speech path is refused.
void openSpeechDevice() {
    if (dosCallsUnsafe()) {
        markUnavailable();
        return;
    }
    closeSpeechDevice();  // one kept from a TALK mode that ended where DOS could not be called
    const DosResult opened = dosOpen(residentState.speechDeviceName, dosAccessWrite);
    if (opened.carry) {
        markUnavailable();
        return;
    }
    residentState.speechHandle = opened.ax;
    setSpeechMark(boxCharacter, boxCharacter);
    if (!sendControlStrings()) {
        closeSpeechDevice();
        markUnavailable();
    }
}

// Where DOS cannot be called the handle is kept, to be closed at the next opening: it is
// PARLOTEX's own, and harms no one meanwhile.
void closeSpeechDevice() {
    if (residentState.speechHandle == noFileHandle || dosCallsUnsafe()) return;
    dosClose(residentState.speechHandle);
    residentState.speechHandle = noFileHandle;
}

bool speechDeviceOpen() { return residentState.BottomLine[speechMarkColumn] == boxCharacter; }

void sendLineToSpeech(MenuCursor cursor) {
    if (!speechDeviceOpen()) {
        beepIfEnabled();
        return;
    }
    if (!writeFieldNamesDevice()) return;
    const uint8_t screenRow = static_cast<uint8_t>(residentState.menuTopRow + cursor.row);
    const uint8_t last = lastSpokenColumn(screenRow, menuColumns);
    if (last == noSpokenColumn || cursor.column > last) {
        nothingToSpeak();
        return;
    }
    const uint16_t length = fillLineBuffer(screenRow, cursor.column, last);
    dosWrite(residentState.speechHandle, residentState.LineBuffer, length);  // result not used
}

MenuExit enterTalkMode() {
    if (!speechDeviceOpen()) {
        beepIfEnabled();
        return MenuExit::stay;
    }
    captureNameFields();
    closeFiles();
    residentHeader.talkMode = flagOn;
    return MenuExit::leave;
}
