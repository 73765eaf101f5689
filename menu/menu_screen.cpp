#include "menu/menu_screen.h"

#include "core/dos_guard.h"
#include "core/resident_state.h"
#include "screen/drawing.h"
#include "menu/key_loop.h"
#include "menu/viewport.h"
#include "output/speech.h"

namespace {

constexpr uint8_t dosBusyText = 0;  // entry of ErrorTexts

}  // namespace

void drawMenuFrame() {
    clearMenuWindow();
    drawTextLines(residentState.NameRow, nameRow);
    showStatusText(residentState.BottomLine);
    if (isDosBusy()) showStatusText(residentState.ErrorTexts[dosBusyText]);
}

void runMenu() {
    openSpeechDevice();  // sets the speech mark, so it comes before the drawing
    drawMenuFrame();
    MenuCursor cursor = textStartCursor;
    showTextFromStart(cursor);
    runKeyLoop(cursor);
}
