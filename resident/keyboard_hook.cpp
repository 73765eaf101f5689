#include "core/interrupt_hooks.h"

#include "core/dos_guard.h"
#include "resident/popup.h"
#include "core/resident_state.h"
#include "output/talk_mode.h"

namespace {

bool isKeyRead(uint8_t function) {
    return function == keyboardReadEnhanced || function == keyboardRead;
}

bool isKeyPoll(uint8_t function) {
    return function == keyboardPollEnhanced || function == keyboardPoll;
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

// TALK mode speaks through DOS, as the menu does: under the same guard. (One copy of the
// code for its two callers: resident bytes are scarce.)
__attribute__((noinline)) TalkKey speakWithDosGuarded(uint16_t key) {
    takeDosVectors();
    const TalkKey answer = talkKeyHandler(key);
    giveDosVectorsBack();
    return answer;
}

// DOS's console driver asking, inside a console read of DOS's, whether a key waits: the
// driver's request is live, so the hot key or a TALK key is taken now and acted on at
// DOS's idle call (int 28h), which DOS makes at once when the driver hears that no key
// waits. The poll is answered as it was made here, so that a key typed meanwhile cannot
// reach DOS's read past it.
HookAction answerConsolePoll(Registers& frame) {
    if (isSet(residentHeader.popupActive) || !waitingInConsoleRead()) return HookAction::passOn;
    const uint16_t callersFlags = frame.flags;
    const uint8_t readFunction = frame.ah() & keyboardReadEnhanced;  // 01h: 00h, 11h: 10h
    callHandler(residentState.oldKeyboardVector, frame);
    const uint16_t key = frame.ax;
    bool waiting = !frame.zero();
    if (waiting && (key == residentState.hotKey ||
                    (isSet(residentHeader.talkMode) && lowByte(key) == 0 && isTalkKey(key)))) {
        residentState.keyForIdleCall = key;
        residentState.readFunction = readFunction;
        frame.setAh(readFunction);
        callHandler(residentState.oldKeyboardVector, frame);
        waiting = false;
    }
    frame.flags = waiting ? callersFlags & ~flagZero : callersFlags | flagZero;
    return HookAction::answered;
}

// The pop-up or the speech of the key taken for DOS's idle call. A pop-up's own DOS calls
// find no key here.
void actOnKeyForIdleCall(Registers& frame) {
    const uint16_t key = residentState.keyForIdleCall;
    if (key == 0) return;
    residentState.keyForIdleCall = 0;
    residentState.idleCallInProgress = flagOn;
    if (key == residentState.hotKey) {
        runPopup(frame);
    } else {
        speakWithDosGuarded(key);
    }
    residentState.idleCallInProgress = 0;
}

}  // namespace

HookAction keyboardHook(Registers& frame) {
    enableInterrupts();
    if (frame.ax == idleCall) {
        actOnKeyForIdleCall(frame);
        return HookAction::answered;
    }
    if (isKeyPoll(frame.ah())) return answerConsolePoll(frame);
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

