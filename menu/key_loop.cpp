/*
 * Runs the pop-up menu one key at a time: place the cursor, read a key, find its entry in one of
 * two tables, act. Actions share the loop's MenuCursor by reference, so a move made by one key is
 * where the next key works. Each action answers with a MenuExit, and only MenuExit::leave ends the
 * loop. In both tables the order of the entries decides which action a key gets.
 */
#include "menu/key_loop.h"

#include "core/dos_guard.h"
#include "core/resident_state.h"
#include "screen/drawing.h"
#include "screen/key_reading.h"
#include "menu/line_editor.h"
#include "screen/menu_exit.h"
#include "menu/stamps.h"
#include "menu/viewport.h"
#include "output/close_files.h"
#include "output/file_reader.h"
#include "output/file_writer.h"
#include "output/line_sender.h"
#include "output/name_fields.h"
#include "output/speech.h"
#include "output/status_texts.h"

namespace {

using ExtendedAction = MenuExit (*)(MenuCursor& cursor);
using CharacterAction = MenuExit (*)(MenuCursor& cursor, uint8_t character);

// An extended key is matched either by the KeyTable slot's current value or by a scan
// code of its own. A key whose action calls DOS reports DOS busy instead (the beep and
// "DOS BUSY!!! ") while DOS cannot take a call. Packed: the table stays resident.
struct [[gnu::packed]] ExtendedKey {
    bool fromKeyTable;
    // An index into KeyTable when fromKeyTable is set, otherwise the scan code itself.
    uint8_t slotOrScanCode;
    bool needsDos;
    ExtendedAction act;
};

constexpr ExtendedKey slot(KeySlot keySlot, ExtendedAction act) { return {true, keySlot, false, act}; }
constexpr ExtendedKey dosSlot(KeySlot keySlot, ExtendedAction act) { return {true, keySlot, true, act}; }
constexpr ExtendedKey scanCode(uint8_t code, ExtendedAction act) { return {false, code, false, act}; }

// --- extended-key actions ----------------------------------------------------------------

MenuExit pageUpKey(MenuCursor& cursor) {
    pageUp(cursor);
    return MenuExit::stay;
}

MenuExit pageDownKey(MenuCursor& cursor) {
    pageDown(cursor);
    return MenuExit::stay;
}

MenuExit upKey(MenuCursor& cursor) {
    // On the top row the text pages instead, since there is no menu row above to move to.
    if (cursor.row == nameRow) {
        pageUp(cursor);
    } else {
        --cursor.row;
    }
    return MenuExit::stay;
}

MenuExit downKey(MenuCursor& cursor) {
    if (cursor.row == bottomRow) {
        pageDown(cursor);
    } else {
        ++cursor.row;
    }
    return MenuExit::stay;
}

MenuExit leftKey(MenuCursor& cursor) {
    moveLeft(cursor);
    return MenuExit::stay;
}

MenuExit rightKey(MenuCursor& cursor) {
    moveRight(cursor);
    return MenuExit::stay;
}

MenuExit homeKey(MenuCursor& cursor) {
    moveHome(cursor);
    return MenuExit::stay;
}

MenuExit endKey(MenuCursor& cursor) {
    moveEnd(cursor);
    return MenuExit::stay;
}

MenuExit clearTextKey(MenuCursor&) {
    clearTextRows();
    return MenuExit::stay;
}

// Passes on enterTalkMode's own answer, so this key may either leave the menu or stay in it.
MenuExit talkModeKey(MenuCursor&) { return enterTalkMode(); }

MenuExit readFileKey(MenuCursor& cursor) {
    // Takes the names from the screen before the read, so that a file name just typed on row 0 is
    // picked up first. The text is drawn last, once the new section has been read.
    captureNameFields();
    readNextSection();
    showTextFromStart(cursor);
    return MenuExit::stay;
}

MenuExit closeFileKey(MenuCursor&) {
    closeReadFileOnRequest();
    return MenuExit::stay;
}

MenuExit sendLineKey(MenuCursor& cursor) {
    sendLine(cursor, 0);
    return MenuExit::stay;
}

MenuExit printFromCursorKey(MenuCursor& cursor) {
    // Same call as sendLineKey, but starting at the cursor's column instead of column 0.
    sendLine(cursor, cursor.column);
    return MenuExit::stay;
}

MenuExit writeFileKey(MenuCursor&) {
    captureNameFields();
    appendTextRows();
    return MenuExit::stay;
}

MenuExit insertDateKey(MenuCursor& cursor) {
    // insertStamp is handed only the cursor, so the text has to be formatted before it is called.
    // The time key works the same way.
    formatDate();
    insertStamp(cursor);
    return MenuExit::stay;
}

MenuExit insertTimeKey(MenuCursor& cursor) {
    formatTime();
    insertStamp(cursor);
    return MenuExit::stay;
}

MenuExit insertKey(MenuCursor&) {
    // Flips the one flag that typeCharacter tests to choose between inserting and overwriting; the
    // indicator is redrawn afterwards so that it shows the new mode.
    residentState.overwriteMode ^= flagOn;
    showModeIndicator();
    return MenuExit::stay;
}

MenuExit deleteKey(MenuCursor& cursor) {
    // Needs no column test here: deleteAtCursor itself leaves the protected columns alone.
    deleteAtCursor(cursor);
    return MenuExit::stay;
}

// Tested in this order; the first match acts. A KeyTable slot set to a fixed key earlier
// in the order never acts; one set to a fixed key later in the order takes it over.
constexpr ExtendedKey extendedKeys[] = {
    slot(keyPageUp, pageUpKey),
    slot(keyPageDown, pageDownKey),
    scanCode(0x48, upKey),
    scanCode(0x50, downKey),
    scanCode(0x4B, leftKey),
    scanCode(0x4D, rightKey),
    scanCode(0x47, homeKey),
    scanCode(0x4F, endKey),
    slot(keyClearText, clearTextKey),        // F9
    slot(keyTalkMode, talkModeKey),          // F10
    dosSlot(keyReadFile, readFileKey),       // Alt-R
    slot(keyCloseFile, closeFileKey),        // Alt-C
    slot(keySendLine, sendLineKey),          // Alt-L
    slot(keyPrintFromCursor, printFromCursorKey),  // Alt-P
    dosSlot(keyWriteFile, writeFileKey),     // Alt-W
    dosSlot(keyInsertDate, insertDateKey),   // Alt-D
    dosSlot(keyInsertTime, insertTimeKey),   // Alt-T
    scanCode(0x52, insertKey),               // Ins
    scanCode(0x53, deleteKey),               // Del
};

bool matches(const ExtendedKey& key, uint8_t code) {
    // The slot is looked up at every key press, so the table follows whatever KeyTable holds at
    // that moment.
    const uint8_t wanted =
        key.fromKeyTable ? residentState.KeyTable[key.slotOrScanCode] : key.slotOrScanCode;
    return wanted == code;
}

MenuExit dispatchExtended(MenuCursor& cursor, uint8_t code) {
    // With the keyClearText slot set to 52h, Ins clears the text, because that entry comes before
    // insertKey. Set to 48h it does nothing, because upKey is found first.
    for (const ExtendedKey& key : extendedKeys) {
        if (!matches(key, code)) continue;
        // Asked only after the key has matched, so a busy DOS blocks just the entries marked
        // needsDos. The search ends here too, and no later entry with the same code runs instead.
        if (key.needsDos && dosCallsUnsafe()) {
            reportError(errorDosBusy);
            return MenuExit::stay;
        }
        return key.act(cursor);
    }
    return MenuExit::stay;  // any other extended key is ignored
}

// --- character-key actions ---------------------------------------------------------------

struct CharacterKey {
    // Gets the cursor as well, because one entry matches by position and not by character. It is a
    // copy, so a test cannot move the cursor.
    bool (*matches)(MenuCursor cursor, uint8_t character);
    CharacterAction act;
};

constexpr uint8_t escape = 0x1B;
constexpr uint8_t enter = 0x0D;
constexpr uint8_t tab = 0x09;
constexpr uint8_t backspace = 0x08;

bool isEscape(MenuCursor, uint8_t character) { return character == escape; }
bool isEnter(MenuCursor, uint8_t character) { return character == enter; }
bool isTab(MenuCursor, uint8_t character) { return character == tab; }
// Stands before Backspace and typing in the table to keep them off these columns; typeCharacter
// and deleteBeforeCursor do not call isProtectedColumn themselves.
bool onProtectedColumn(MenuCursor cursor, uint8_t) { return isProtectedColumn(cursor); }
bool isBackspace(MenuCursor, uint8_t character) { return character == backspace; }
// Matches everything, so it must stay last: an entry placed after it would never be reached.
bool anyCharacter(MenuCursor, uint8_t) { return true; }

MenuExit escapeKey(MenuCursor&, uint8_t) {
    captureNameFields();
    closeFiles();
    return MenuExit::leave;
}

MenuExit enterKey(MenuCursor& cursor, uint8_t) {
    // Only moves the cursor, to column 0 of the next row; no line is split, and on the last text
    // row nothing happens.
    moveToNextLine(cursor);
    return MenuExit::stay;
}

MenuExit tabKey(MenuCursor& cursor, uint8_t) {
    moveTab(cursor);
    return MenuExit::stay;
}

MenuExit ignoredKey(MenuCursor&, uint8_t) { return MenuExit::stay; }

MenuExit backspaceKey(MenuCursor& cursor, uint8_t) {
    deleteBeforeCursor(cursor);
    return MenuExit::stay;
}

MenuExit typedKey(MenuCursor& cursor, uint8_t character) {
    // Control codes without an entry of their own also end up here and are written as characters.
    typeCharacter(cursor, character);
    return MenuExit::stay;
}

// Tested in this order; the first match acts. The arrows, Tab and Enter work on the
// protected columns; Backspace and typing do not.
constexpr CharacterKey characterKeys[] = {
    {isEscape, escapeKey},
    {isEnter, enterKey},
    {isTab, tabKey},
    {onProtectedColumn, ignoredKey},
    {isBackspace, backspaceKey},
    {anyCharacter, typedKey},
};

MenuExit dispatchCharacter(MenuCursor& cursor, uint8_t character) {
    for (const CharacterKey& key : characterKeys) {
        if (key.matches(cursor, character)) return key.act(cursor, character);
    }
    return MenuExit::stay;
}

}  // namespace

// The cursor is a copy that lives as long as the loop; the caller's own cursor does not follow the
// moves.
void runKeyLoop(MenuCursor cursor) {
    for (;;) {
        // Done before every read, so the cursor on screen shows where the next key will act.
        setMenuCursor(cursor.row, cursor.column);
        const KeyRead key = readKey();
        const MenuExit exit = key.extended ? dispatchExtended(cursor, key.code)
                                           : dispatchCharacter(cursor, key.code);
        if (exit == MenuExit::leave) return;
    }
}
