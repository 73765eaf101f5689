#include "menu/viewport.h"

#include "core/resident_state.h"
#include "screen/drawing.h"

namespace {

constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t linesPerPage = 3;

void redrawFromView() {
    drawTextRows(TextBuffer + residentState.viewPosition);
    showModeIndicator();
}

// The position after the LF that ends the line above the page above the view: the
// fourth LF back, counting the byte at the view itself; 0 when fewer lie above.
uint16_t startOfPageAbove(uint16_t view) {
    uint8_t lineFeedsSeen = 0;
    for (uint16_t at = view;; --at) {
        if (TextBuffer[at] == lineFeed && ++lineFeedsSeen == linesPerPage + 1) {
            return static_cast<uint16_t>(at + 1);
        }
        if (at == 0) return 0;
    }
}

// The position after the third LF from the view on, or the text end when there is none.
uint16_t startOfPageBelow(uint16_t view) {
    const uint16_t textEnd = residentState.textLength;
    uint8_t lineFeedsSeen = 0;
    for (uint16_t at = view; at < textEnd; ++at) {
        if (TextBuffer[at] == lineFeed && ++lineFeedsSeen == linesPerPage) {
            return static_cast<uint16_t>(at + 1);
        }
    }
    return textEnd;
}

}  // namespace

void showTextFromStart(MenuCursor& cursor) {
    residentState.viewPosition = 0;
    cursor = textStartCursor;
    redrawFromView();
}

void pageUp(MenuCursor& cursor) {
    if (residentState.viewPosition == 0) return;
    residentState.viewPosition = startOfPageAbove(residentState.viewPosition);
    cursor.row = lastTextRow;
    redrawFromView();
}

void pageDown(MenuCursor& cursor) {
    const uint16_t next = startOfPageBelow(residentState.viewPosition);
    if (next >= residentState.textLength) return;  // no line after the three shown
    residentState.viewPosition = next;
    cursor.row = firstTextRow;
    redrawFromView();
}
