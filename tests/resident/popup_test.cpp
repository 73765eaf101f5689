// The pop-up's entry and exit: the screen check, what is saved and given back, the busy
// warning.
#include <gtest/gtest.h>

#include "platform/virtualpc/testing.h"
#include "tests/support/parlotex_machine.h"

namespace {

using support::characterKey;
namespace keys = support::keys;

// Compares the foreground's screen before, during and after a pop-up. The tests prepare a video
// mode, page, cursor or DOS state, open the menu with inMenu or a typed hot key, and look at the
// cells, cursor and resident flags. snapshot() and differingCells() work on page 0 as a flat list
// of 25 rows of 80 cells, so a snapshot must be taken after the screen is prepared and before the
// menu opens.
const std::string emptyNameRow = "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD";

// A foreground screen that differs in every cell: characters and attributes (blinking,
// bright, coloured) vary along rows and columns.
void paintForegroundScreen(vpc::Machine& machine) {
    for (uint8_t row = 0; row < 25; ++row) {
        for (uint8_t column = 0; column < 80; ++column) {
            // Characters stay within 21h-FEh, so no cell is a blank that a cleared row could
            // match. Row 24, column 79 gives 247 % 222 = 25, hence 3Ah.
            const auto character = static_cast<uint8_t>(0x21 + (row * 7 + column) % 0xDE);
            // The result runs from 1 to FFh, never 0. Row 24, column 79 gives 549 % 255 = 39,
            // hence 28h.
            const auto attribute = static_cast<uint8_t>(1 + (row * 13 + column * 3) % 0xFF);
            machine.video.setCell(0, row, column, Cell{character, attribute});
        }
    }
}

struct Snapshot {
    std::vector<Cell> cells;
    CursorState cursor;
};

Snapshot snapshot(const vpc::Machine& machine) {
    Snapshot taken{{}, machine.video.cursor(0)};
    for (uint8_t row = 0; row < 25; ++row)
        for (uint8_t column = 0; column < 80; ++column) taken.cells.push_back(machine.video.cell(0, row, column));
    return taken;
}

// Cells that differ, leaving out screen rows `skipFrom` to `skipFrom` + `skipRows` - 1.
int differingCells(const Snapshot& a, const Snapshot& b, int skipFrom = 0, int skipRows = 0) {
    int count = 0;
    // Both snapshots need the same number of cells, since the index runs over `a` alone;
    // snapshot() takes 2000 each time.
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const int row = static_cast<int>(i / 80);
        // With the default of no rows to skip the condition cannot hold, and the whole screen is
        // compared. With 20 and 5, rows 20 to 24 are left out.
        if (row >= skipFrom && row < skipFrom + skipRows) continue;
        count += a.cells[i].character != b.cells[i].character ||
                 a.cells[i].attribute != b.cells[i].attribute;
    }
    return count;
}

class Popup : public support::ParlotexMachine, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(Popup, CoversItsFiveRowsAndGivesBackEveryCellAttributeAndTheCursor) {
    support::Settings chosen;
    chosen.menuTopRow = GetParam();
    install(chosen);
    paintForegroundScreen(machine);
    machine.video.setCursor(0, 12, 34);
    const Snapshot before = snapshot(machine);

    inMenu({}, [&] {
        expectMenuRow(0, emptyNameRow);
        EXPECT_EQ(menuRowBytes(4).substr(0, 3), " \xCD\xCD") << screen();
        // Taken while the menu is open, this finds drawing outside the window that the restore on
        // exit might otherwise hide.
        EXPECT_EQ(differingCells(before, snapshot(machine), GetParam(), 5), 0)
            << "the menu drew outside its rows\n" << screen();
    });

    const Snapshot after = snapshot(machine);
    EXPECT_EQ(differingCells(before, after), 0) << screen();
    EXPECT_EQ(after.cursor.row, 12);
    EXPECT_EQ(after.cursor.column, 34);
}

// Five rows from 20 end at row 24, the last of a 25-row screen, so the two values put the menu
// against the top and the bottom edge.
INSTANTIATE_TEST_SUITE_P(MenuTopRow, Popup, ::testing::Values(uint8_t{0}, uint8_t{20}));

}  // namespace

namespace {

class PopupScreen : public support::ParlotexMachine {};

TEST_F(PopupScreen, FortyColumnsDeclineSilentlyAndTheReadReturnsTheNextKey) {
    install();
    machine.video.setMode(0x01);
    machine.video.putText(0, 0, 0, "foreground", 0x1E);
    // TALK mode is switched on first to show that the hot key ends it even when the menu then
    // declines to open.
    pokeHeader(offsetof(ResidentHeader, talkMode), 1);
    const Snapshot before = snapshot(machine);
    // The call counts below must cover the hot key alone. They watch video functions 08h, which
    // reads a character with its attribute, and 09h, which writes one.
    machine.video.clearLog();

    type({keys::altM, characterKey('n')});
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('n')});

    EXPECT_EQ(differingCells(before, snapshot(machine)), 0) << screen();
    EXPECT_EQ(machine.video.callCount(0x08), 0u) << "nothing is saved";
    EXPECT_EQ(machine.video.callCount(0x09), 0u) << "nothing is drawn";
    EXPECT_EQ(headerByte(offsetof(ResidentHeader, talkMode)), 0) << "TALK mode ends first";
    EXPECT_EQ(stateByte(offsetof(ResidentState, screenColumns)), 40);
}

TEST_F(PopupScreen, MonochromeModeShowsItsCursorShapeInTheMenuAndGivesTheForegroundsBack) {
    install();
    machine.video.setMode(0x07);
    // Function 01h of int 10h sets the cursor shape from CX. A shape unlike the menu's 0C0Dh is
    // needed, or a pop-up that failed to restore it would go unnoticed.
    vpc::callInterrupt(0x10, vpc::registersWith(0x0100, 0, 0x0507));  // the foreground's own
    inMenu({}, [this] { EXPECT_EQ(machine.video.cursorShape(), 0x0C0D); });
    EXPECT_EQ(machine.video.cursorShape(), 0x0507);
    inMenu({}, [this] { EXPECT_EQ(machine.video.cursorShape(), 0x0C0D); });
    EXPECT_EQ(machine.video.cursorShape(), 0x0507) << "and again at the next pop-up";
}

TEST_F(PopupScreen, ColourModeKeepsItsCursorShape) {
    install();
    const uint16_t shape = machine.video.cursorShape();
    inMenu({}, [] {});
    EXPECT_EQ(machine.video.cursorShape(), shape);
}

TEST_F(PopupScreen, MenuOpensOnTheActivePage) {
    install();
    machine.video.setActivePage(2);
    // The text is on page 0 while page 2 is active, so it has to survive the pop-up.
    machine.video.putText(0, 1, 0, "page zero stays", 0x07);
    inMenu({}, [this] { expectMenuRow(0, emptyNameRow); });
    EXPECT_EQ(machine.video.rowText(0, 1).substr(0, 15), "page zero stays");
}

TEST_F(PopupScreen, DosBusyIsShownAndTheMenuWorksAsUsual) {
    install();
    machine.setInDos(1);
    // The menu opens with the cursor at row 1, column 0, which is where "ok" appears; typing still
    // works beside the warning in row 4.
    inMenu(support::characterKeys("ok"), [this] {
        EXPECT_EQ(menuRowBytes(4).substr(0, 12), "DOS BUSY!!! ") << screen();
        EXPECT_EQ(menuRowBytes(1).substr(0, 4), "ok  ") << screen();
    });
}

TEST_F(PopupScreen, DosNotBusyShowsTheFrameLine) {
    install();
    inMenu({}, [this] {
        EXPECT_EQ(menuRowBytes(4).substr(0, 12), " " + std::string(11, '\xCD')) << screen();
    });
}

TEST_F(PopupScreen, RunsOnThePopupStackAndClearsPopupActiveWhenDone) {
    install();
    machine.clearCpuEvents();
    bool activeInside = false;
    const uint8_t* stackInside = nullptr;
    // The flag and the stack are recorded inside the menu, because both have changed back by the
    // time the assertions below run.
    inMenu({}, [&] {
        activeInside = headerByte(offsetof(ResidentHeader, popupActive)) == 1;
        stackInside = machine.currentStackTop();
    });
    EXPECT_TRUE(activeInside);
    // The stack grows downwards, so its top is the address just past the array: base plus
    // popupStackSize.
    EXPECT_EQ(stackInside, reinterpret_cast<const uint8_t*>(residentState.PopupStack) + popupStackSize)
        << "the menu runs at the top of the PopupStack";
    EXPECT_EQ(machine.currentStackTop(), nullptr) << "back on the foreground's stack";
    EXPECT_EQ(headerByte(offsetof(ResidentHeader, popupActive)), 0);
    EXPECT_TRUE(machine.interruptsEnabled());
}

}  // namespace
