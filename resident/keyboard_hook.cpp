#include "core/interrupt_hooks.h"

#include "core/dos_guard.h"
#include "resident/popup.h"
#include "core/resident_state.h"
#include "output/talk_mode.h"

namespace {

bool isKeyRead(uint8_t function) {
    return function == keyboardReadEnhanced || function == keyboardRead;
}

// The previous handler's key, read with readFunction and the caller's other registers.
uint16_t readPreviousKey(const Registers& frame) {
    Registers read = frame;
    read.setAh(residentState.readFunction);
    callHandler(residentState.oldKeyboardVector, read);
    return read.ax;
}

// Not while a pop-up or a TALK key's speech is in progress (popupActive): a key read from
// inside one is handed back, so TALK mode never speaks again on the PopupStack it uses.
bool offeredToTalkMode(uint16_t key) {
    return isSet(residentHeader.talkMode) && lowByte(key) == 0 && !isSet(residentHeader.popupActive);
}

// TALK mode speaks through DOS, as the menu does: under the same guard.
TalkKey speakWithDosGuarded(uint16_t key) {
    takeDosVectors();
    const TalkKey answer = talkKeyHandler(key);
    giveDosVectorsBack();
    return answer;
}

}  // namespace

HookAction keyboardHook(Registers& frame) {
    enableInterrupts();
    if (!isKeyRead(frame.ah())) return HookAction::passOn;
    residentState.readFunction = frame.ah();
    for (;;) {
        const uint16_t key = readPreviousKey(frame);
        if (key == residentState.hotKey) {
            if (isSet(residentHeader.popupActive)) {
                frame.ax = key;
                return HookAction::answered;
            }
            runPopup(frame);
            continue;
        }
        if (offeredToTalkMode(key) && speakWithDosGuarded(key) == TalkKey::consumed) continue;
        frame.ax = key;
        return HookAction::answered;
    }
}
