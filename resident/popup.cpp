#include "resident/popup.h"

#include "core/resident_process.h"
#include "core/dos_guard.h"
#include "core/resident_state.h"
#include "screen/drawing.h"
#include "menu/menu_screen.h"
#include "output/speech.h"

namespace {

constexpr uint8_t monochromeTextMode = 7;
constexpr uint8_t modeSetWithoutClearing = 0x80;  // video function 0Fh reports it in bit 7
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
    if ((video.mode & ~modeSetWithoutClearing) == monochromeTextMode) {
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

// Everything between the two stack switches; the locals live on the PopupStack.
void popupBody() {
    const Registers saved = *foregroundRegisters;
    // A disk error fails the menu's DOS call, which the operation then reports, and
    // Ctrl-Break is ignored: DOS's own handlers would end the foreground program.
    const DosVectors dosVectorsBefore = takeDosVectors();
    becomeResidentProcess();  // our handles, not its
    endTalkMode();
    if (takeScreen()) {
        saveMenuRows();
        runMenu();
        if (speechDeviceOpen() && !isSet(residentHeader.talkMode)) closeSpeechDevice();
        giveScreenBack();
    }
    giveBackForegroundProcess();
    giveDosVectorsBack(dosVectorsBefore);
    *foregroundRegisters = saved;
}

}  // namespace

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
    keepKeyboardStackWhile(&residentHeader.popupActive);  // a revival frees it
    foregroundRegisters = &foreground;
    runOnStack(reinterpret_cast<uint8_t*>(residentState.PopupStack) + popupStackSize,
               residentState.savedStack, popupBody);
    foregroundRegisters = nullptr;
    disableInterrupts();
    keepKeyboardStackWhile(nullptr);
    residentHeader.popupActive = 0;
    enableInterrupts();
}
