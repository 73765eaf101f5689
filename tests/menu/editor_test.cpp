// The line editor in the open menu: cursor moves, Delete, Backspace and typing, with the
// fields and the protected labels of the name row.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/parlotex_machine.h"

namespace {

using support::characterKey;
using support::characterKeys;
namespace keys = support::keys;

// Fills with blanks up to the width, and also cuts a longer text down to it, so a row built from
// these parts keeps its length.
std::string padded(const std::string& text, std::size_t width) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
}

// Menu row 0 with these field contents.
std::string nameRow(const std::string& read, const std::string& write = "") {
    // The columns the cases below rely on: label 0 to 4, Read field 5 to 38, label 39 to 45, Write
    // field 46 to 79, together 80. The hex escape before "Write" ends there because W is no hex
    // digit; a label starting with A to F would be swallowed by it.
    return "Read\xCD" + padded(read, 34) + "\xCDWrite\xCD" + padded(write, 34);
}

std::string textRow(const std::string& text) { return padded(text, 80); }

// Fills the Read field exactly, with '6' in column 37 and '7' in column 38, so a lost or wrongly
// moved character at the field's end is visible.
const std::string fullRead = "abcdefghijklmnopqrstuvwxyz01234567";  // 34 characters

// One edit: the row and cursor to start from, the keys to press, and the row and cursor expected
// afterwards. Rows and columns count from 0.
struct EditCase {
    const char* name;
    uint8_t row;
    std::string before;  // the whole row, put on the screen when the menu has opened
    uint8_t column;      // where the cursor is taken first
    std::vector<uint16_t> keys;
    std::string after;
    uint8_t cursorColumn;
    uint8_t cursorRow = 0xFF;  // 0xFF: the same row
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// SetUp runs for each case, so every edit starts from a fresh installation with the default
// settings.
class Editor : public support::ParlotexMachine, public ::testing::WithParamInterface<EditCase> {
  protected:
    void SetUp() override { install(); }
};

TEST_P(Editor, EditsTheScreenRow) {
    const EditCase& c = GetParam();
    // The row is put on the screen first, then the cursor travels to its column, then the keys
    // under test follow. The last function checks the result while the menu is still open.
    inMenu([&] { putMenuText(c.row, 0, c.before); }, support::concat(keysToReach(c.row, c.column), c.keys),
           [&] {
               expectMenuRow(c.row, c.after);
               expectCursorAt(c.cursorRow == 0xFF ? c.row : c.cursorRow, c.cursorColumn);
           });
}

const std::vector<uint16_t> none;
const std::vector<uint16_t> backspace{keys::backspace};
const std::vector<uint16_t> del{keys::del};

// The edges are columns 5, 38, 46 and 79. Backspace at 38 in the full field removes '6' from 37
// and pulls '7' into its place, leaving 38 blank and the label at 39 unmoved. Typing "XY" at 38
// puts X over '7' and moves the cursor to 39, where the label refuses Y. Home goes to the start of
// the field the cursor is in, and from that start or the Write label to the other field. "d;/x/y"
// is six characters, so the cursor ends at 5 + 6 = 11.
INSTANTIATE_TEST_SUITE_P(
    NameRow, Editor,
    ::testing::Values(
        EditCase{"BackspaceAfterReadStart", 0, nameRow("ABC"), 6, backspace, nameRow("BC"), 5},
        EditCase{"BackspaceAtReadStartDoesNothing", 0, nameRow("ABC"), 5, backspace, nameRow("ABC"), 5},
        EditCase{"BackspaceAtWriteStartDoesNothing", 0, nameRow("", "xy"), 46, backspace, nameRow("", "xy"), 46},
        EditCase{"BackspaceOnReadEndKeepsTheLabel", 0, nameRow(fullRead), 38, backspace,
                 nameRow(fullRead.substr(0, 32) + "7"), 37},
        EditCase{"BackspaceOnLabelDoesNothing", 0, nameRow("A"), 40, backspace, nameRow("A"), 40},
        EditCase{"DeleteOnReadEndBlanksOnlyIt", 0, nameRow(fullRead), 38, del,
                 nameRow(fullRead.substr(0, 33)), 38},
        EditCase{"DeleteBeforeReadEndPullsItIn", 0, nameRow(fullRead), 37, del,
                 nameRow(fullRead.substr(0, 32) + "7"), 37},
        EditCase{"DeleteNeverPullsTheLabelIn", 0, nameRow("ABC"), 5, del, nameRow("BC"), 5},
        EditCase{"DeleteOnLabelDoesNothing", 0, nameRow("A"), 42, del, nameRow("A"), 42},
        EditCase{"DeleteAtColumn79", 0, nameRow("", std::string(34, 'w')), 79, del,
                 nameRow("", std::string(33, 'w')), 79},
        EditCase{"InsertIntoFullReadDropsItsLastCharacter", 0, nameRow(fullRead), 5,
                 characterKeys("X"), nameRow("X" + fullRead.substr(0, 33)), 6},
        EditCase{"InsertIntoWrite", 0, nameRow("", "abc"), 46, characterKeys("X"), nameRow("", "Xabc"), 47},
        EditCase{"TypingOnReadEndReplacesAndStopsOnTheLabel", 0, nameRow(fullRead), 38,
                 characterKeys("XY"), nameRow(fullRead.substr(0, 33) + "X"), 39},
        EditCase{"TypingOnLabelIsRefused", 0, nameRow(""), 0, characterKeys("Q"), nameRow(""), 0},
        EditCase{"SemicolonAndSlashBecomeAPath", 0, nameRow(""), 5, characterKeys("d;/x/y"),
                 nameRow("d:\\x\\y"), 11},
        EditCase{"HomeInsideWriteLabelGoesToRead", 0, nameRow(""), 40, {keys::home}, nameRow(""), 5},
        EditCase{"HomeAtWriteStartGoesToRead", 0, nameRow(""), 46, {keys::home}, nameRow(""), 5},
        EditCase{"HomeAtReadStartGoesToWrite", 0, nameRow(""), 5, {keys::home}, nameRow(""), 46},
        EditCase{"HomeInsideWriteGoesToItsStart", 0, nameRow(""), 60, {keys::home}, nameRow(""), 46},
        EditCase{"HomeInsideReadGoesToItsStart", 0, nameRow(""), 20, {keys::home}, nameRow(""), 5},
        EditCase{"EndOnWriteLabelSearchesRead", 0, nameRow("abc", "xyz"), 42, {keys::end},
                 nameRow("abc", "xyz"), 7},
        EditCase{"EndOnEmptyWriteStaysOnItsStart", 0, nameRow("abc"), 50, {keys::end}, nameRow("abc"), 46},
        EditCase{"EndInWriteFindsItsLastCharacter", 0, nameRow("", "a b"), 79, {keys::end},
                 nameRow("", "a b"), 48},
        EditCase{"BackspaceInWritePullsUpToColumn79", 0, nameRow("ab", std::string(34, 'w')), 50, backspace,
                 nameRow("ab", std::string(33, 'w')), 49},
        EditCase{"DeleteInWritePullsUpToColumn79", 0, nameRow("ab", "xyz"), 46, del, nameRow("ab", "yz"), 46},
        EditCase{"UpOnRowZeroAtTextStartStays", 0, nameRow(""), 9, {keys::up}, nameRow(""), 9}),
    [](const ::testing::TestParamInfo<EditCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The '!' marks column 79, which shows whether an edit pushed the last character out or pulled it
// in.
const std::string row79 = std::string(79, 'r') + "!";

// A text row is a single field from column 0 to 79. Inserting at 0 pushes the '!' off the row,
// while Delete pulls it to 78 and blanks 79. At column 79 typing replaces in place and the cursor
// stays, so of "xy" only y remains. Tab goes from 3 to 8, from 72 to 79 instead of 80, and from 79
// back to 0. Most cases leave the cursor row at its default; the two with an extra last value
// expect a row change, Enter from 2 to 3 and Up from 2 to 1.
INSTANTIATE_TEST_SUITE_P(
    TextRows, Editor,
    ::testing::Values(
        EditCase{"InsertPushesTheRowAndLosesColumn79", 1, row79, 0, characterKeys("X"),
                 "X" + std::string(79, 'r'), 1},
        EditCase{"TypingAtColumn79ReplacesInPlace", 2, textRow("abc"), 79, characterKeys("xy"),
                 textRow("abc").substr(0, 79) + "y", 79},
        EditCase{"SemicolonStaysOnTextRows", 1, textRow(""), 0, characterKeys(";/"), textRow(";/"), 2},
        EditCase{"OverwriteReplaces", 1, textRow("abc"), 0, {keys::insert, characterKey('X')},
                 textRow("Xbc"), 1},
        EditCase{"DeletePullsTheRowAndBlanks79", 3, row79, 0, del, std::string(78, 'r') + "! ", 0},
        EditCase{"BackspaceAtColumnZeroDoesNothing", 1, textRow("abc"), 0, backspace, textRow("abc"), 0},
        EditCase{"BackspaceAtColumn79", 1, row79, 79, backspace, std::string(78, 'r') + "! ", 78},
        EditCase{"BackspaceOnBottomRow", 4, textRow("abcd"), 2, backspace, textRow("acd"), 1},
        EditCase{"TabToNextStop", 1, textRow(""), 3, {keys::tab}, textRow(""), 8},
        EditCase{"TabFrom72To79", 1, textRow(""), 72, {keys::tab}, textRow(""), 79},
        EditCase{"TabFrom79ToZero", 1, textRow(""), 79, {keys::tab}, textRow(""), 0},
        EditCase{"EndFindsTheLastNonBlank", 2, textRow(" a  b  "), 0, {keys::end}, textRow(" a  b"), 4},
        EditCase{"EndOnBlankRowGoesToColumnZero", 2, textRow(""), 40, {keys::end}, textRow(""), 0},
        EditCase{"HomeOnTextRow", 3, textRow("x"), 50, {keys::home}, textRow("x"), 0},
        EditCase{"LeftAtColumnZeroStays", 1, textRow(""), 0, {keys::left}, textRow(""), 0},
        EditCase{"RightAtColumn79Stays", 1, textRow(""), 79, {keys::right}, textRow(""), 79},
        EditCase{"EnterOnRowThreeDoesNothing", 3, textRow(""), 5, {keys::enter}, textRow(""), 5},
        EditCase{"EnterOnRowFourDoesNothing", 4, textRow(""), 5, {keys::enter}, textRow(""), 5},
        EditCase{"EnterGoesToTheNextRowStart", 2, textRow("ab"), 2, {keys::enter}, textRow("ab"), 0, 3},
        EditCase{"UpMovesARowUp", 2, textRow(""), 7, {keys::up}, textRow(""), 7, 1}),
    [](const ::testing::TestParamInfo<EditCase>& caseInfo) { return std::string(caseInfo.param.name); });

class EditorAttributes : public support::ParlotexMachine {};

// The row starts out in attribute 4Fh, which differs from the menu's 1Eh, so a cell shows whether
// the editor wrote it. Delete at column 1 turns "abcdef" into "acdef", and inserting Z gives
// "aZcdef": c moves left and back again, and even so must carry the new attribute.
TEST_F(EditorAttributes, EveryCellTheEditorWritesGetsTheMenuAttribute) {
    support::Settings chosen;
    chosen.menuAttribute = 0x1E;
    install(chosen);
    inMenu([this] { putMenuText(2, 0, textRow("abcdef"), 0x4F); },
           support::concat(keysToReach(2, 1), std::vector<uint16_t>{keys::del, characterKey('Z')}), [this] {
               expectMenuRow(2, "aZcdef");
               expectMenuCell(2, 1, 'Z', 0x1E);
               expectMenuCell(2, 2, 'c', 0x1E);  // shifted by Delete, then by the insertion
               expectMenuCell(2, 0, 'a', 0x4F);  // not touched
           });
}

class EditorKeys : public support::ParlotexMachine {};

// The 101-key keyboard's grey keys, read with function 10h: character code E0h and the
// scan code of the key they double.
struct GreyKey {
    const char* name;
    // The scan code is in the high byte and E0h in the low byte: 48E0h is the grey Up, with scan
    // code 48h.
    uint16_t grey;
    uint16_t plain;
};

// Runs the same edit with the plain and with the grey key and compares the two results, so no
// expected screen has to be written down for each key.
class GreyKeys : public support::ParlotexMachine, public ::testing::WithParamInterface<GreyKey> {
  protected:
    // Row 1, the cursor and the mode indicator after `key` at row 1, column 3 of "abcdef".
    std::string afterKey(uint16_t key) {
        std::string seen;
        // Overwrite mode outlives the menu, so the Ins case would otherwise start its second run
        // in the mode the first one left, and the two results would differ.
        residentState.overwriteMode = 0;  // each run starts in insert mode
        type({keys::altM});
        // The two functions take turns with the keys: the first waits until Alt-M has been used
        // and the menu is open, the second until the cursor moves and the tested key have been.
        // Text put on the screen before the menu opened would not be in the menu.
        whenKeysRunOut([this, key] {
            putMenuText(1, 0, textRow("abcdef"));
            type(support::concat(keysToReach(1, 3), std::vector<uint16_t>{key}));
        });
        whenKeysRunOut([this, &seen] {
            const CursorState cursor = machine.video.cursor(0);
            // Joins what a key can change into one string: the text of row 1, the cursor position,
            // and the three characters at column 31 of row 4, which read INS or OVR.
            seen = menuRowBytes(1) + " at " + std::to_string(cursor.row) + "," +
                   std::to_string(cursor.column) + " " + menuRowBytes(4).substr(31, 3);
            type({keys::esc, characterKey('z')});
        });
        // Drives the keys typed above, and must come before the return because the functions fill
        // seen by reference. Esc closes the menu, so z is the one key that reaches the reading
        // program; getting exactly that shows the menu kept the others.
        EXPECT_EQ(readKeys(1, keyboardReadEnhanced), std::vector<uint16_t>{characterKey('z')});
        return seen;
    }
};

// Both runs share one installation. afterKey closes the menu and puts its own text on row 1, so
// the first run leaves nothing there that the second depends on.
TEST_P(GreyKeys, ActAsTheExtendedKeyOfTheirScanCode) {
    install();
    const std::string plain = afterKey(GetParam().plain);
    const std::string grey = afterKey(GetParam().grey);
    EXPECT_EQ(support::readable(grey), support::readable(plain));
}

// The enhanced read function matters here, as it hands over the E0h character code by which these
// keys differ from the plain ones.
INSTANTIATE_TEST_SUITE_P(
    EnhancedRead, GreyKeys,
    ::testing::Values(GreyKey{"Up", 0x48E0, keys::up}, GreyKey{"Down", 0x50E0, keys::down},
                      GreyKey{"Left", 0x4BE0, keys::left}, GreyKey{"Right", 0x4DE0, keys::right},
                      GreyKey{"Home", 0x47E0, keys::home}, GreyKey{"End", 0x4FE0, keys::end},
                      GreyKey{"PgUp", 0x49E0, keys::pageUp}, GreyKey{"PgDn", 0x51E0, keys::pageDown},
                      GreyKey{"Ins", 0x52E0, keys::insert}, GreyKey{"Del", 0x53E0, keys::del}),
    [](const ::testing::TestParamInfo<GreyKey>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(EditorKeys, CharacterE0hTypedWithAltOnTheKeypadStaysTheCharacter) {
    install();
    type({keys::altM});
    whenKeysRunOut([this] {
        putMenuText(1, 0, textRow(""));
        // The zero scan code sets this apart from a grey key, which has E0h in the low byte too
        // but a scan code above it. An editor looking at the low byte alone would drop the
        // character.
        type({0x00E0});
    });
    whenKeysRunOut([this] {
        // The character lands at the cursor's starting place, row 1, column 0, with attribute 07h,
        // and the cursor moves on by one.
        expectMenuCell(1, 0, 0xE0, 0x07);
        expectCursorAt(1, 1);
        type({keys::esc, characterKey('z')});
    });
    EXPECT_EQ(readKeys(1, keyboardReadEnhanced), std::vector<uint16_t>{characterKey('z')});
}

// Opens the menu three times on one installation. Ins switches to OVR in the first, and the second
// finds that mode still on, so X replaces 'a' and gives "Xbc" where insert mode would give "Xabc".
// Ins in the third switches back.
TEST_F(EditorKeys, InsertKeyTogglesTheIndicatorAndTheModeOutlivesThePopup) {
    install();
    inMenu({keys::insert}, [this] { EXPECT_EQ(menuRowBytes(4).substr(31, 3), "OVR") << screen(); });
    inMenu([this] { putMenuText(1, 0, textRow("abc")); }, characterKeys("X"), [this] {
        EXPECT_EQ(menuRowBytes(4).substr(31, 3), "OVR") << screen();
        expectMenuRow(1, "Xbc");
    });
    inMenu({keys::insert}, [this] { EXPECT_EQ(menuRowBytes(4).substr(31, 3), "INS") << screen(); });
}

// Slots hold scan codes, and 52h is that of Ins. The key now clears the text rows, and the
// indicator staying at INS shows that it does not also toggle the mode: one key has one action.
TEST_F(EditorKeys, KeyTableSlotLaterInTheOrderTakesAFixedKeyOver) {
    support::Settings chosen;
    chosen.more = [] { residentState.KeyTable[keyClearText] = 0x52; };  // F9's slot on Ins
    install(chosen);
    inMenu({keys::insert}, [this] {
        for (uint8_t row = 1; row <= 3; ++row) expectMenuRow(row, "");
        EXPECT_EQ(menuRowBytes(4).substr(31, 3), "INS") << "Ins no longer toggles";
    });
}

// The counterpart for a fixed key that is looked up before the slot. The menu opens with the
// cursor at row 1, so Down and Up lead back there. Had Up cleared the text instead, the cursor
// would still be in row 2 and row 1 would be blank.
TEST_F(EditorKeys, KeyTableSlotEarlierFixedKeyWins) {
    support::Settings chosen;
    chosen.more = [] { residentState.KeyTable[keyClearText] = 0x48; };  // F9's slot on Up
    install(chosen);
    inMenu({keys::down, keys::up}, [this] {
        expectCursorAt(1, 0);
        EXPECT_NE(menuRowBytes(1), std::string(80, ' ')) << "the text rows were not cleared";
    });
}

// Both actions would change the text rows, so their contents tell which one ran: blank rows mean
// clearing, and a date would be visible if the later slot had acted as well.
TEST_F(EditorKeys, TwoSlotsWithOneCodeTheEarlierInTheOrderActs) {
    support::Settings chosen;
    chosen.more = [] {
        residentState.KeyTable[keyClearText] = 0x2D;  // Alt-X for F9 (order 9)
        residentState.KeyTable[keyInsertDate] = 0x2D;  // and for Alt-D (order 16)
    };
    install(chosen);
    inMenu({keys::altX}, [this] {
        for (uint8_t row = 1; row <= 3; ++row) expectMenuRow(row, "");
    });
}

// The cursor is moved off its starting place first, since at row 1, column 0 a reset of the cursor
// would go unnoticed. The default text shown on opening is what gets cleared.
TEST_F(EditorKeys, F9ClearsTheTextRowsAndLeavesTheCursor) {
    install();
    inMenu(support::concat(keysToReach(2, 5), std::vector<uint16_t>{keys::f9}), [this] {
        for (uint8_t row = 1; row <= 3; ++row) expectMenuRow(row, "");
        expectCursorAt(2, 5);
    });
}

TEST_F(EditorKeys, TheHotKeyAndUnknownKeysAreIgnoredWithoutASound) {
    install();
    // Extended keys with character code 0 and the scan code in the high byte, 3Bh for F1 and 10h
    // for Alt-Q.
    const uint16_t f1 = 0x3B00, altQ = 0x1000;
    // Cursor and default text must be as they were on opening. The bell count is checked too,
    // because a refusal with a beep would leave the screen just the same.
    inMenu({keys::altM, f1, altQ}, [this] {
        expectCursorAt(1, 0);
        expectMenuRow(1, "  Cursor up/down or PgUp/Dn to see this default text.");
        EXPECT_EQ(machine.video.bells(), 0);
    });
}

}  // namespace
