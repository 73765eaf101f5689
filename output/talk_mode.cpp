#include "output/talk_mode.h"

#include "core/dos_guard.h"
#include "core/popup_stack.h"
#include "core/resident_process.h"
#include "core/resident_state.h"
#include "screen/drawing.h"
#include "output/beep.h"
#include "output/speech.h"
#include "output/spoken_line.h"
#include "platform/services.h"

namespace {

// Rows spoken for a TALK key: from the cursor's row or talkTopRow, to the cursor's row
// or talkBottomRow.
struct TalkKeyRows {
    KeySlot slot;
    bool fromTalkTop;
    bool toTalkBottom;
};

// Tested in this order; the first slot holding the key's scan code acts.
constexpr TalkKeyRows talkKeys[] = {
    {keySendLine, false, false},
    {keySendAbove, true, false},
    {keySendBelow, false, true},
    {keySendScreen, true, true},
};

// The widest row spoken; a wider screen has its first 128 columns spoken.
constexpr uint8_t talkColumnLimit = 128;
static_assert(talkColumnLimit + 2 <= lineBufferSize);

constexpr uint8_t bothShiftKeys = 0x03;

enum class RowResult : uint8_t { spoken, blank, endOfTalk };

const TalkKeyRows* talkRowsFor(uint8_t scanCode) {
    for (const TalkKeyRows& key : talkKeys) {
        if (residentState.KeyTable[key.slot] == scanCode) return &key;
    }
    return nullptr;
}

uint8_t spokenColumns() {
    return residentState.screenColumns < talkColumnLimit ? residentState.screenColumns
                                                         : talkColumnLimit;
}

void endTalkModeWithBeep() {
    beep();
    residentHeader.talkMode = 0;
}

bool bothShiftKeysHeld() {
    return (peekByte(biosDataSegment, biosKeyboardFlagsOffset) & bothShiftKeys) == bothShiftKeys;
}

// After a write failed with an invalid handle: the device opened again, no control
// strings sent. False when it cannot be.
bool reopened() {
    const DosResult opened = dosOpen(residentState.speechDeviceName, dosAccessWrite);
    if (opened.carry) return false;
    residentState.speechHandle = opened.ax;
    return true;
}

bool written(uint16_t length) {
    const DosResult result = dosWrite(residentState.speechHandle, residentState.LineBuffer, length);
    if (!result.carry) return true;
    return result.ax == dosInvalidHandle && optionOn(optReopenSpeech) && reopened();
}

RowResult speakRow(uint8_t row) {
    const uint8_t last = lastSpokenColumn(row, spokenColumns());
    if (last == noSpokenColumn) return RowResult::blank;
    if (!written(fillLineBuffer(row, 0, last))) {
        // Closed all the same: the handle is PARLOTEX's own and no program's end would
        // ever give it back. The next pop-up opens the device afresh.
        closeSpeechDevice();
        endTalkModeWithBeep();
        return RowResult::endOfTalk;
    }
    if (bothShiftKeysHeld()) {
        closeSpeechDevice();
        endTalkModeWithBeep();
        return RowResult::endOfTalk;
    }
    return RowResult::spoken;
}

// From `first` to `last`; `first` alone when it lies below `last`.
void speakRows(uint8_t first, uint8_t last) {
    const uint8_t screenLast = lastScreenRow();
    for (uint16_t row = first; row == first || row <= last; ++row) {
        if (row > screenLast) return;
        if (speakRow(static_cast<uint8_t>(row)) == RowResult::endOfTalk) return;
    }
}

void readForegroundScreen() {
    const VideoState video = videoGetState();
    residentState.screenColumns = video.columns;
    residentState.videoPage = video.page;
    const CursorState cursor = videoGetCursor(video.page);
    residentState.savedCursor = makeWord(cursor.row, cursor.column);
}

// The key being spoken, for the body that runs on the PopupStack (runOnStack takes no
// argument). Set only while it runs.
const TalkKeyRows* keyBeingSpoken = nullptr;

void speakForKey() {
    readForegroundScreen();
    const uint8_t cursorRow = highByte(residentState.savedCursor);
    const uint8_t first = keyBeingSpoken->fromTalkTop ? residentState.talkTopRow : cursorRow;
    const uint8_t last = keyBeingSpoken->toTalkBottom ? residentState.talkBottomRow : cursorRow;
    becomeResidentProcess();
    speakRows(first, last);
    giveBackForegroundProcess();
    setScreenCursor(cursorRow, lowByte(residentState.savedCursor));
}

}  // namespace

bool isTalkKey(uint16_t keyWord) { return talkRowsFor(highByte(keyWord)) != nullptr; }

// The rows are spoken on the PopupStack, which no pop-up uses meanwhile: the BIOS and DOS
// calls need more room than the keyboard hook's own stack has left.
TalkKey talkKeyHandler(uint16_t keyWord) {
    keyBeingSpoken = talkRowsFor(highByte(keyWord));
    if (keyBeingSpoken == nullptr) return TalkKey::handedBack;
    if (dosCallsUnsafe()) {  // the key is taken, nothing is spoken; TALK mode stays
        beep();
        return TalkKey::consumed;
    }
    runOnPopupStack(speakForKey);
    keyBeingSpoken = nullptr;
    return TalkKey::consumed;
}
