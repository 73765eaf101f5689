/*
 * Lets the user try menu attributes on a sample, keeping the current choice in
 * residentState.menuAttribute. previewAttribute() reads the video state, asks before leaving a
 * graphics mode, clears the screen and enters the key loop, which redraws after each step. After
 * Esc it offers the old graphics mode back if there was one, and ends the program.
 */
#include "install/attribute_preview.h"

#include "core/resident_state.h"
#include "install/hotkey_finder.h"
#include "install/installer_text.h"
#include "install/key_reading_upper.h"
#include "screen/drawing.h"
#include "platform/services.h"

namespace {

enum class VideoMode : uint8_t {
    colourText = 3,
    graphicsFirst = 4,  // the CGA graphics modes 4, 5 and 6
    graphicsLast = 6,
};

constexpr uint8_t normalAttribute = 0x07;
constexpr uint8_t lastBlankedRow = 23;
constexpr uint8_t lastBlankedColumn = 39;  // the width of a 40-column screen
constexpr uint8_t sampleLastRow = 3;
constexpr uint8_t sampleLastColumn = 33;
constexpr uint8_t attributeTextRow = 12;
constexpr uint8_t farewellRow = 13;
constexpr uint8_t hiddenCursorRow = 50;  // below the last row of 25-, 43- and 50-row screens

constexpr uint8_t scanLeft = 0x4B;
constexpr uint8_t scanRight = 0x4D;
constexpr uint8_t escape = 0x1B;

// Four lines of the menu's look, drawn on rows 0 to 3.
constexpr uint8_t PreviewSample[] =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "PARLOTEX"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\r\n"
    "     This is how it looks like    \r\n"
    "     on the pop up menu itself    \r\n"
    " \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD v1.0 (C)Parlotex Co.\r\n";
// Three lines of 34 characters match columns 0 to 33 of the cleared window; the last has 33. Each
// line adds CR LF, and the final 1 is the NUL.
static_assert(sizeof PreviewSample == 34 + 34 + 34 + 33 + 4 * 2 + 1);

constexpr char graphicsQuestion[] =
    "This is a graphic mode\r\n"
    "Can I change this to display modes?\r\n"
    "Type Y/y for yes.\r\n"
    "I can change it back to your graphic\r\n"
    "mode later.\r\n$";
constexpr char refusal[] = "NO\r\n$";
constexpr char endQuestion[] = "\r\nChange it back to graphic?\r\nType Y/y for yes.\r\n$";
constexpr char farewell[] = "\r\nBye\r\n$";

// Not constant: drawSample() writes the digits into it before printing.
char attributeText[] =
    "This is attribute value    \r\n"
    "Type left/right cursor, <esc> aborts.\r\n$";
// The words before the number take offsets 0 to 22 and a blank takes 23, so the digits fill 24 to
// 26. Rewording the text means changing this.
constexpr uint8_t attributeDigits = 24;

bool isGraphicsMode(uint8_t mode) {
    return mode >= static_cast<uint8_t>(VideoMode::graphicsFirst) &&
           mode <= static_cast<uint8_t>(VideoMode::graphicsLast);
}

// An ordinary "Y" or "y"; an extended key is a no, whatever its scan code.
bool answeredYes() {
    const KeyRead key = readKeyUpper();
    return !key.extended && key.code == 'Y';
}

void drawSample() {
    formatThreeDigits(residentState.menuAttribute, attributeText + attributeDigits);
    // A count of 0 blanks the whole window in the new attribute before the sample is drawn.
    videoScrollUp(0, residentState.menuAttribute, 0, 0, sampleLastRow, sampleLastColumn);
    drawTextLines(PreviewSample, nameRow);
    setScreenCursor(attributeTextRow, 0);
    printText(attributeText);
}

// Left and Right step through the attributes until Esc; other keys do nothing.
void stepThroughAttributes() {
    drawSample();
    for (;;) {
        // Repeated on every turn, because drawSample() leaves the cursor in view.
        setScreenCursor(hiddenCursorRow, 0);
        const KeyRead key = readKeyUpper();
        if (!key.extended && key.code == escape) return;
        // The extended test matters: an ordinary "K" is 4Bh and "M" is 4Dh, the same codes as Left
        // and Right.
        if (!key.extended || (key.code != scanLeft && key.code != scanRight)) continue;
        // The cast wraps at both ends: Right from 255 gives 0, Left from 0 gives 255.
        residentState.menuAttribute = static_cast<uint8_t>(
            residentState.menuAttribute + (key.code == scanRight ? 1 : -1));
        drawSample();
    }
}

}  // namespace

void previewAttribute() {
    const VideoState video = videoGetState();
    // Taken from the state before any mode set; video.mode must stay untouched, as it is what gets
    // restored at the end.
    const bool graphics = isGraphicsMode(video.mode);
    residentState.videoPage = video.page;
    if (graphics) {
        printText(graphicsQuestion);
        if (!answeredYes()) endWithText(refusal, exitInformational);
        videoSetMode(static_cast<uint8_t>(VideoMode::colourText));
        residentState.videoPage = 0;  // a mode set shows page 0
    }
    videoScrollUp(0, normalAttribute, 0, 0, lastBlankedRow, lastBlankedColumn);
    residentState.menuTopRow = 0;
    stepThroughAttributes();
    // Brings the cursor back into view. The next text starts with CR LF, so it begins on row 14,
    // below the two lines at rows 12 and 13.
    setScreenCursor(farewellRow, 0);
    if (graphics) {
        printText(endQuestion);
        if (answeredYes()) videoSetMode(video.mode);
    }
    endWithText(farewell, exitInformational);
}
