#include "menu/viewport.h"

#include "core/resident_state.h"
#include "menu/drawing.h"

void showTextFromStart(MenuCursor& cursor) {
    residentState.viewPosition = 0;
    cursor = textStartCursor;
    drawTextRows(TextBuffer + residentState.viewPosition);
    showModeIndicator();
}

// Paging arrives with the text window's own rules; until then the view stays put.
void pageUp(MenuCursor&) {}
void pageDown(MenuCursor&) {}
