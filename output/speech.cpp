#include "output/speech.h"

#include "core/resident_state.h"
#include "output/beep.h"
#include "output/file_reader.h"
#include "output/name_fields.h"
#include "platform/services.h"

namespace {

void setSpeechMark(char first, char second) {
    residentState.BottomLine[speechMarkColumn] = first;
    residentState.BottomLine[speechMarkColumn + 1] = second;
}

}  // namespace

// Not yet opened: the menu shows "NO" and the speech paths are refused.
void openSpeechDevice() { setSpeechMark('N', 'O'); }

void closeSpeechDevice() { dosClose(residentState.speechHandle); }

bool speechDeviceOpen() { return residentState.BottomLine[speechMarkColumn] == boxCharacter; }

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

// Not yet speaking: every key goes back to the foreground program.
TalkKey talkKeyHandler(uint16_t) { return TalkKey::handedBack; }
