#include "resident/popup.h"

#include "core/resident_process.h"
#include "core/dos_guard.h"
#include "core/popup_stack.h"
#include "core/resident_state.h"
#include "screen/drawing.h"
#include "menu/menu_screen.h"
#include "output/speech.h"

namespace {

constexpr uint8_t monochromeTextMode = 7;
constexpr uint8_t modeSetWithoutClearing = 0x80;  // video function 0Fh reports it in bit 7
constexpr uint8_t monochromeCursorStart = 12;
constexpr uint8_t monochromeCursorEnd = 13;
constexpr uint16_t shapeUnchanged = 0xFFFF;  // savedCursorShape outside mode 7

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
    const CursorState cursor = videoGetCursor(residentState.videoPage);
    residentState.savedCursor = makeWord(cursor.row, cursor.column);
    residentState.savedCursorShape = shapeUnchanged;
    if ((video.mode & ~modeSetWithoutClearing) == monochromeTextMode) {
        residentState.savedCursorShape = makeWord(cursor.startLine, cursor.endLine);
        videoSetCursorShape(monochromeCursorStart, monochromeCursorEnd);
    }
    return true;
}

void giveScreenBack() {
    restoreMenuRows();
    setScreenCursor(highByte(residentState.savedCursor), lowByte(residentState.savedCursor));
    const uint16_t shape = residentState.savedCursorShape;
    if (shape != shapeUnchanged) videoSetCursorShape(highByte(shape), lowByte(shape));
}

// Everything between the two stack switches; the locals live on the PopupStack. The
// foreground's registers stay in the hook's frame, which nothing here writes to.
void popupBody() {
    // A disk error fails the menu's DOS call, which the operation then reports, and
    // Ctrl-Break is ignored: DOS's own handlers would end the foreground program.
    takeDosVectors();
    becomeResidentProcess();  // our handles, not its
    endTalkMode();
    if (takeScreen()) {
        saveMenuRows();
        runMenu();
        if (speechDeviceOpen() && !isSet(residentHeader.talkMode)) closeSpeechDevice();
        giveScreenBack();
    }
    giveBackForegroundProcess();
    giveDosVectorsBack();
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

void runPopup(Registers&) { runOnPopupStack(popupBody); }
