// The int 10h services of the virtual PC, driven through the platform services.
#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"

namespace {

using vpc::Machine;

// Runs each test against a virtual PC of its own. Calls such as videoSetCursor take no machine
// argument, yet their effects are read back from this member, so a Machine has to exist before any
// of them is made.
class VideoTest : public ::testing::Test {
  protected:
    Machine machine;

    std::string row(uint8_t r) const { return machine.video.rowBytes(0, r); }
    Cell cell(uint8_t r, uint8_t c) const { return machine.video.cell(0, r, c); }
    std::string screen() const { return vpc::screenDump(machine); }
};

TEST_F(VideoTest, TeletypeWritesKeepingTheCellsAttributeAndActsOnControls) {
    // Planting 0x1E first gives the attribute check below something to find; teletype has to write
    // its characters over these blanks without recolouring them.
    machine.video.putText(0, 3, 0, "      ", 0x1E);
    videoSetCursor(0, 3, 0);
    // A goes to column 0 and B to column 1, BS steps back to column 1, and C replaces B and leaves
    // the cursor at column 2. BEL then only raises the bell count, so the row reads "AC ".
    for (const char c : std::string("AB\bC\x07"))
        videoTeletype(static_cast<uint8_t>(c), 0, 0);

    EXPECT_EQ(row(3).substr(0, 3), "AC ") << screen();
    EXPECT_EQ(cell(3, 0).attribute, 0x1E) << "teletype keeps the attribute of the cell";
    EXPECT_EQ(machine.video.bells(), 1);
    EXPECT_EQ(machine.video.cursor(0).column, 2) << "BEL writes nothing and does not move";

    // CR comes first so that the BS after it is tried at column 0, where it must neither go
    // negative nor climb to the row above.
    videoTeletype('\r', 0, 0);
    EXPECT_EQ(machine.video.cursor(0).column, 0);
    videoTeletype('\b', 0, 0);
    EXPECT_EQ(machine.video.cursor(0).column, 0) << "BS at column 0 stays";
    videoTeletype('\n', 0, 0);
    EXPECT_EQ(machine.video.cursor(0).row, 4);
    EXPECT_EQ(machine.video.cursor(0).column, 0) << "LF only moves down";
}

TEST_F(VideoTest, TeletypeScrollsThePageAtTheLastRow) {
    // Text on the first and last rows shows a one-line scroll from both ends: "bottom" must turn
    // up on row 23 and "top" must be gone from row 0.
    machine.video.putText(0, 0, 0, "top", 0x07);
    machine.video.putText(0, 24, 0, "bottom", 0x07);

    // Line feed at the last row.
    videoSetCursor(0, 24, 0);
    videoTeletype('\n', 0, 0);
    EXPECT_EQ(row(23).substr(0, 6), "bottom") << screen();
    EXPECT_EQ(row(0).substr(0, 3), "   ") << screen();
    EXPECT_EQ(machine.video.cursor(0).row, 24);

    // A character in the last cell wraps and scrolls; as on a PC BIOS the new row takes
    // the attribute under the cursor once it has wrapped to column 0.
    videoSetCursor(0, 24, 79);
    // The attribute is planted at column 0, away from the cell being written, so finding 0x4F on
    // the new row shows that it was sampled after the wrap and not at column 79.
    machine.video.setCell(0, 24, 0, Cell{' ', 0x4F});
    videoTeletype('Z', 0, 0);
    EXPECT_EQ(cell(23, 79).character, 'Z') << screen();
    EXPECT_EQ(cell(24, 0).attribute, 0x4F);
    EXPECT_EQ(machine.video.cursor(0).row, 24);
    EXPECT_EQ(machine.video.cursor(0).column, 0);
}

TEST_F(VideoTest, ScrollUpClearsOrMovesTheWindowWithBlanksInItsAttribute) {
    struct Case {
        const char* name;
        // The corners are inclusive: left 1 and right 3 cover three columns, which is why "a" and
        // "ef" survive in the first three cases.
        uint8_t lines, top, left, bottom, right;
        const char* row10;  // columns 0-5 of rows 10 and 11 after the scroll
        const char* row11;
    };
    // The window is two rows high. With one line, BCD moves from row 11 to row 10, giving
    // "aBCDef", and row 11 is blanked to "A   EF". A count of 0 or 9 leaves nothing to move, so
    // both rows are blanked. Corners of 200 must stop at the screen edge.
    const Case cases[] = {
        {"AL 0 clears the window", 0, 10, 1, 11, 3, "a   ef", "A   EF"},
        {"AL 1 moves a line up", 1, 10, 1, 11, 3, "aBCDef", "A   EF"},
        {"AL beyond the height clears", 9, 10, 1, 11, 3, "a   ef", "A   EF"},
        {"corners clamped to the screen", 0, 10, 0, 200, 200, "      ", "      "},
    };
    for (const Case& c : cases) {
        // A second Machine is built while the fixture's is still alive, and videoScrollUp must act
        // on this newer one. It also gives each case untouched rows.
        Machine fresh;
        fresh.video.putText(0, 10, 0, "abcdef", 0x07);
        fresh.video.putText(0, 11, 0, "ABCDEF", 0x07);
        videoScrollUp(c.lines, 0x70, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(fresh.video.rowBytes(0, 10).substr(0, 6), c.row10) << c.name << "\n" << vpc::screenDump(fresh);
        EXPECT_EQ(fresh.video.rowBytes(0, 11).substr(0, 6), c.row11) << c.name;
        // Row 11, column 2 is blanked in each case, so it must carry the scroll's attribute
        // whichever way the window was treated.
        EXPECT_EQ(fresh.video.cell(0, 11, 2).attribute, 0x70) << c.name;
        // Column 0 lies inside the window only when left is 0; otherwise it must keep the 0x07 it
        // was written with.
        EXPECT_EQ(fresh.video.cell(0, 10, 0).attribute, c.left == 0 ? 0x70 : 0x07) << c.name;
    }
}

TEST_F(VideoTest, SettingAModeClearsEveryPageAndSetsItsShape) {
    // Page 2 gets text, a moved cursor and the active role, so a mode set that reset only page 0
    // would fail the checks below.
    machine.video.putText(2, 5, 5, "old", 0x4E);
    videoSetCursor(2, 5, 5);
    machine.video.setActivePage(2);

    videoSetMode(7);
    EXPECT_EQ(machine.video.mode(), 7);
    EXPECT_EQ(machine.video.activePage(), 0);
    EXPECT_EQ(machine.video.cell(2, 5, 5).character, ' ');
    EXPECT_EQ(machine.video.cell(2, 5, 5).attribute, 0x07);
    EXPECT_EQ(machine.video.cursor(2).row, 0);
    EXPECT_EQ(machine.video.cursorShape(), 0x0607);

    const VideoState state = videoGetState();
    EXPECT_EQ(state.mode, 7);
    EXPECT_EQ(state.columns, 80);

    struct Mode {
        uint8_t mode, columns;
        bool graphics;
    };
    for (const Mode m : {Mode{0, 40, false}, Mode{1, 40, false}, Mode{3, 80, false},
                         Mode{4, 40, true}, Mode{6, 80, true}}) {
        videoSetMode(m.mode);
        // The mode is cast to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(videoGetState().columns, m.columns) << "mode " << int(m.mode);
        EXPECT_EQ(machine.video.isGraphicsMode(), m.graphics) << "mode " << int(m.mode);
        EXPECT_EQ(machine.video.cursorShape(), 0x0607) << "mode " << int(m.mode);
    }
    EXPECT_THROW(videoSetMode(0x13), vpc::Fault);
}

TEST_F(VideoTest, EachPageKeepsItsCursorAndCellsAreReadAndWrittenThere) {
    videoSetCursor(0, 4, 10);
    videoSetCursor(1, 20, 70);
    // The shape is set without naming a page and read back through page 1, whereas the positions
    // set above stay separate for each page.
    videoSetCursorShape(0x0C, 0x0D);
    EXPECT_EQ(videoGetCursor(0).row, 4);
    EXPECT_EQ(videoGetCursor(1).row, 20);
    EXPECT_EQ(videoGetCursor(1).column, 70);
    EXPECT_EQ(videoGetCursor(1).startLine, 0x0C);
    EXPECT_EQ(videoGetCursor(1).endLine, 0x0D);

    // Three copies starting at column 70 fill columns 70 to 72; the blank expected at column 73
    // shows that the count is not overrun.
    videoWriteCell(1, 'x', 0x1F, 3);
    EXPECT_EQ(machine.video.rowBytes(1, 20).substr(70, 4), "xxx ");
    EXPECT_EQ(videoGetCursor(1).column, 70) << "09h leaves the cursor";
    const Cell read = videoReadCell(1);
    EXPECT_EQ(read.character, 'x');
    EXPECT_EQ(read.attribute, 0x1F);
    EXPECT_EQ(videoReadCell(0).character, ' ') << "page 0 was not written";
}

TEST_F(VideoTest, EveryCallIsLoggedAndCountedPerFunction) {
    // The loop makes 80 cursor calls and 80 reads, and the single write brings the log to 161
    // entries.
    for (uint8_t column = 0; column < 80; ++column) {
        videoSetCursor(0, 0, column);
        videoReadCell(0);
    }
    videoWriteCell(0, 'a', 7, 1);
    EXPECT_EQ(machine.video.callCount(0x02), 80u);
    EXPECT_EQ(machine.video.callCount(0x08), 80u);
    EXPECT_EQ(machine.video.callCount(0x09), 1u);
    ASSERT_EQ(machine.video.log().size(), 161u);
    // Entries 0 and 1 belong to column 0, so entry 2 is the second cursor call: row 0 in DH and
    // column 1 in DL make 0x0001.
    EXPECT_EQ(machine.video.log()[2].regs.dx, 0x0001) << "the registers as passed";

    Registers unknown = vpc::registersWith(0x1234);
    EXPECT_THROW(machine.interrupt(0x10, unknown), vpc::Fault);
}

TEST(ScreenText, ShowsCodePage437AsUtf8) {
    Machine machine;
    // The space after \xBB also ends the hex escape, which would otherwise take in the letter a as
    // another digit.
    machine.video.putText(0, 0, 0, "\xC9\xCD\xBB a\x01\xE1", 0x07);
    // rfind with position 0 tests for a prefix, since the row goes on past the text.
    EXPECT_EQ(machine.video.rowText(0, 0).rfind("╔═╗ a☺ß ", 0), 0u) << machine.video.rowText(0, 0);
    EXPECT_EQ(vpc::cp437ToUtf8(0x00), " ");
}

}  // namespace
