#include "core/popup.h"

#include "core/resident_process.h"
#include "core/resident_state.h"
#include "menu/drawing.h"
#include "menu/menu_screen.h"
#include "output/speech.h"

namespace {

constexpr uint8_t monochromeTextMode = 7;
constexpr uint8_t monochromeCursorStart = 12;
constexpr uint8_t monochromeCursorEnd = 13;

// The foreground registers, for the body that runs on the PopupStack (runOnStack takes no
// argument). Set only while a pop-up runs.
Registers* foregroundRegisters = nullptr;

uint16_t saveAreaIndex(uint8_t row, uint8_t column) {
    return static_cast<uint16_t>(2 * (menuColumns * row + column));
}

void endTalkMode() {
    const bool wasTalking = isSet(residentHeader.talkMode);
    residentHeader.talkMode = 0;
    if (wasTalking) closeSpeechDevice();
}

// Keeps what the menu will need of the screen; false when it has fewer than 80 columns.
bool takeScreen() {
    const VideoState video = videoGetState();
    residentState.screenColumns = video.columns;
    if (video.columns < menuColumns) return false;
    residentState.videoPage = video.page;
    if (video.mode == monochromeTextMode) {
        videoSetCursorShape(monochromeCursorStart, monochromeCursorEnd);
    }
    const CursorState cursor = videoGetCursor(residentState.videoPage);
    residentState.savedCursor = makeWord(cursor.row, cursor.column);
    return true;
}

void giveScreenBack() {
    restoreMenuRows();
    setScreenCursor(highByte(residentState.savedCursor), lowByte(residentState.savedCursor));
}

constexpr uint8_t criticalErrorVector = 0x24;

// A disk error inside the menu fails its DOS call, which the operation then reports like
// any other error: DOS's own handler would offer Abort, which ends the foreground program
// and loses the user's work in it.
void runMenuFailingCriticalErrors() {
    const FarPointer handlerBefore = dosGetVector(criticalErrorVector);
    dosSetVector(criticalErrorVector, builtInHandler(BuiltInHandler::failCriticalError));
    runMenu();
    dosSetVector(criticalErrorVector, handlerBefore);
}

// Everything between the two stack switches; the locals live on the PopupStack.
void popupBody() {
    const Registers saved = *foregroundRegisters;
    becomeResidentProcess();  // our handles, not its
    endTalkMode();
    if (takeScreen()) {
        saveMenuRows();
        runMenuFailingCriticalErrors();
        if (speechDeviceOpen() && !isSet(residentHeader.talkMode)) closeSpeechDevice();
        giveScreenBack();
    }
    giveBackForegroundProcess();
    *foregroundRegisters = saved;
}

}  // namespace

bool isDosBusy() {
    const FarPointer inDos = residentState.inDosFlagPtr;
    return peekByte(inDos.segment, inDos.offset) != 0;
}

void saveMenuRows() {
    for (uint8_t row = 0; row < menuRows; ++row) {
        for (uint8_t column = 0; column < menuColumns; ++column) {
            const Cell cell = readMenuCell(row, column);
            const uint16_t at = saveAreaIndex(row, column);
            residentState.ScreenSaveArea[at] = cell.character;
            residentState.ScreenSaveArea[at + 1] = cell.attribute;
        }
    }
}

void restoreMenuRows() {
    for (uint8_t row = 0; row < menuRows; ++row) {
        for (uint8_t column = 0; column < menuColumns; ++column) {
            const uint16_t at = saveAreaIndex(row, column);
            setMenuCursor(row, column);
            videoWriteCell(residentState.videoPage, residentState.ScreenSaveArea[at],
                           residentState.ScreenSaveArea[at + 1], 1);
        }
    }
}

void runPopup(Registers& foreground) {
    residentHeader.popupActive = flagOn;
    foregroundRegisters = &foreground;
    runOnStack(reinterpret_cast<uint8_t*>(residentState.PopupStack) + popupStackSize,
               residentState.savedStack, popupBody);
    foregroundRegisters = nullptr;
    disableInterrupts();
    residentHeader.popupActive = 0;
    enableInterrupts();
}
