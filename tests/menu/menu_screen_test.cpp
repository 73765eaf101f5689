// The menu as it opens: the two templates, the text rows, the indicator, the cursor, and
// what one pop-up hands the next.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/parlotex_machine.h"

namespace {

using support::characterKeys;
namespace keys = support::keys;

// Opens the menu through pop-ups and reads its five rows back from the screen. inMenu plays its
// keys into the open menu and runs the checks while the menu is still up, so two calls in a row
// show what the second pop-up inherits. Names in row 0 carry over; text typed in row 1 and changed
// attributes do not.
const std::string frame38(38, '\xCD');

class MenuScreen : public support::ParlotexMachine {};

TEST_F(MenuScreen, OpensWithTheTemplatesTheHelpTextAndTheCursorOnRowOne) {
    support::Settings chosen;
    chosen.menuTopRow = 7;
    chosen.menuAttribute = 0x1E;
    machine.dos.speech.present = false;
    install(chosen);
    inMenu({}, [this] {
        expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD");
        expectMenuRow(1, "  Cursor up/down or PgUp/Dn to see this default text.");
        expectMenuRow(2, "  Cursor to the left READ section and enter a file name and press altR to read");
        expectMenuRow(3, "e.g. D:\\SUBDIR\\FILENAME.EXT  \";\" and \"/\" are auto-changed to \":\" and \"\\\".");
        // One space, 38 frame bytes and 41 bytes of labels make 80, a full row. The replacements
        // then overwrite columns 31-33 and 36-37 of the frame without changing the length.
        std::string bottom = " " + frame38 + "TALK\xCD<esc>\xCD" "exits\xCD\xCDv\xCD" "1.0\xCD" "(C)Parlotex Co.  ";
        bottom.replace(31, 3, "INS");
        bottom.replace(36, 2, "NO");  // the speech device is not open
        expectMenuRow(4, bottom);
        expectCursorAt(1, 0);
        for (uint8_t row = 0; row < 5; ++row) {
            expectMenuCell(row, 0, static_cast<uint8_t>(menuRowBytes(row)[0]), 0x1E);
            expectMenuCell(row, 79, static_cast<uint8_t>(menuRowBytes(row)[79]), 0x1E);
        }
    });
}

TEST_F(MenuScreen, NamesTypedIntoTheFieldsAreDrawnAgainAtTheNextPopup) {
    install();
    // The two Home keys take the cursor from behind the READ name to the WRITE field, so p1 lands
    // at column 46.
    inMenu(support::concat(keysToReach(0, 5), characterKeys("a:notes.txt"),
                           std::vector<uint16_t>{keys::home, keys::home}, characterKeys("p1")),
           [] {});
    inMenu({}, [this] {
        expectMenuRow(0, "Read\xCD" "a:notes.txt" + std::string(23, ' ') + "\xCDWrite\xCD" "p1");
    });
}

TEST_F(MenuScreen, EditsOfTheTextRowsDoNotOutliveThePopup) {
    install();
    inMenu(characterKeys("scribble"), [] {});
    inMenu({}, [this] { expectMenuRow(1, "  Cursor up/down or PgUp/Dn to see this default text."); });
}

TEST_F(MenuScreen, EscKeepsTheNameFieldsButNotTheirAttributes) {
    install();
    inMenu([this] { putMenuText(0, 46, "st", 0x4F); }, {}, [] {});
    inMenu({}, [this] {
        expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD" "st");
        expectMenuCell(0, 46, 's', 0x07);
    });
}

}  // namespace
