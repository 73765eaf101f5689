// drawTextLines and the clearing primitives, on the virtual PC's screen.
#include <gtest/gtest.h>

#include <string>

#include "core/resident_state.h"
#include "screen/drawing.h"
#include "tests/support/parlotex_machine.h"

namespace {

// Runs the drawing routines inside a PARLOTEX image and reads the result from the virtual screen.
// drawInImage() puts the menu at screen row 10, so menu rows 0 to 4 are screen rows 10 to 14, and
// rows 9 and 15 show whether anything spilled over. The table cases cover how a text is split into
// lines and cut at 80 columns; the single tests cover the cursor, the bell, attributes, clearing
// and the last-row rule.
std::string row80(const std::string& text) {
    std::string padded = text;
    padded.resize(80, ' ');
    return padded;
}

struct DrawCase {
    const char* name;
    std::string text;
    uint8_t firstRow;
    // Needs five entries, as the test indexes it by menu row; an empty string stands for a blank
    // row.
    std::vector<std::string> rows;  // menu rows 0-4 afterwards
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class DrawTextLines : public support::ParlotexMachine,
                      public ::testing::WithParamInterface<DrawCase> {
  protected:
    // Runs `draw` inside a copy of PARLOTEX's image, with the menu at screen row 10.
    void drawInImage(const std::function<void()>& draw) {
        // The fixture and the image each hold a top row. This one belongs to the fixture, the one
        // set inside the image is read by the drawing code, and the two must agree or the checks
        // look at the wrong rows.
        settings.menuTopRow = 10;
        machine.run(image::parlotex([&] {
            residentState.menuTopRow = 10;
            draw();
        }));
    }
};

TEST_P(DrawTextLines, DrawsLinesUpToRowThree) {
    const DrawCase& c = GetParam();
    drawInImage([&] {
        drawTextLines(reinterpret_cast<const uint8_t*>(c.text.c_str()), c.firstRow);
    });
    for (uint8_t row = 0; row < 5; ++row) expectMenuRow(row, c.rows[row]);
    // These are the screen rows directly above and below the window.
    for (uint8_t row : {9, 15}) {
        EXPECT_EQ(machine.video.rowBytes(0, row), std::string(80, ' ')) << "screen row " << int(row);
    }
}

// Five characters more than a row holds: the surplus must be dropped, not wrapped onto the next
// row.
const std::string a85(85, 'a');
const std::string b80(80, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTextLines,
    ::testing::Values(
        DrawCase{"LongLineShowsItsFirst80", a85 + "\r\nnext\r\n", 1,
                 {"", std::string(80, 'a'), "next", "", ""}},
        DrawCase{"LineOfExactly80", b80 + "\r\nnext", 1, {"", b80, "next", "", ""}},
        DrawCase{"LastLineWithoutCrLf", "one\r\ntwo", 1, {"", "one", "two", "", ""}},
        DrawCase{"AtMostThreeLinesFromRowOne", "1\r\n2\r\n3\r\n4\r\n5\r\n", 1,
                 {"", "1", "2", "3", ""}},
        DrawCase{"FourLinesFromRowZero", "1\r\n2\r\n3\r\n4\r\n5\r\n", 0, {"1", "2", "3", "4", ""}},
        DrawCase{"ByteAfterCrIsPassedOverUntested", "ab\rXcd\r\n", 1, {"", "ab", "cd", "", ""}},
        DrawCase{"EmptyLinesKeepTheirRows", "\r\n\r\nthird", 1, {"", "", "", "third", ""}},
        DrawCase{"EmptyText", "", 1, {"", "", "", "", ""}},
        DrawCase{"FullRowThreeNeverSpillsOntoRowFour", "1\r\n2\r\n" + b80 + "\r\nmore", 1,
                 {"", "1", "2", b80, ""}},
        DrawCase{"ControlBytesKeepTheirColumn", "a\x08" "b\x07" "c\r\nnext", 1,
                 {"", "a b c", "next", "", ""}},
        DrawCase{"AnLfAloneEndsALineAsCrLfDoes", "one\ntwo\r\n\nfour\n", 0,
                 {"one", "two", "", "four", ""}},
        DrawCase{"ALongLineEndedByLfAloneShowsItsFirst80", a85 + "\nnext\n", 1,
                 {"", std::string(80, 'a'), "next", "", ""}}),
    [](const ::testing::TestParamInfo<DrawCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Reuses drawInImage() for tests without a parameter. GetParam() must not be called in them, since
// TEST_F supplies no value.
class Drawing : public DrawTextLines {};

TEST_F(Drawing, TextEndingInCrLfStartsNoFurtherLine) {
    drawInImage([] { drawTextLines(reinterpret_cast<const uint8_t*>("one\r\n"), 1); });
    const CursorState cursor = machine.video.cursor(0);
    // Menu row 1 is screen row 11. The closing CR LF moves the cursor neither to column 0 nor to
    // row 12.
    EXPECT_EQ(cursor.row, 11);
    EXPECT_EQ(cursor.column, 3) << "the cursor stays after the last character drawn";
}

TEST_F(Drawing, BellInATextSoundsThroughTheTeletype) {
    drawInImage([] { drawTextLines(reinterpret_cast<const uint8_t*>("x\x07y"), 1); });
    EXPECT_EQ(machine.video.bells(), 1);
}

TEST_F(Drawing, TextRowsAreClearedInTheMenuAttributeAndDrawnInIt) {
    // The old text reaches one row beyond the window on both sides and has its own attribute, so
    // cleared, redrawn and untouched cells can be told apart.
    for (uint8_t row = 9; row <= 15; ++row) machine.video.putText(0, row, 0, row80("old"), 0x70);
    drawInImage([] {
        residentState.menuAttribute = 0x1E;
        drawTextRows(reinterpret_cast<const uint8_t*>("new\r\n"));
    });
    expectMenuRow(0, "old");
    expectMenuRow(1, "new");
    expectMenuRow(2, "");
    expectMenuRow(4, "old");
    expectMenuCell(1, 0, 'n', 0x1E);
    // The last cell of row 3 lies far from the new text, so its attribute shows that clearing
    // covers the full width of the three text rows; rows 0 and 4 keep their old content.
    expectMenuCell(3, 79, ' ', 0x1E);
    expectMenuCell(4, 0, 'o', 0x70);
}

TEST_F(Drawing, ClearMenuWindowBlanksExactlyTheFiveRows) {
    for (uint8_t row = 9; row <= 15; ++row) machine.video.putText(0, row, 0, row80("old"), 0x70);
    drawInImage([] {
        residentState.menuAttribute = 0x1E;
        clearMenuWindow();
    });
    for (uint8_t row = 0; row < 5; ++row) expectMenuCell(row, 0, ' ', 0x1E);
    EXPECT_EQ(machine.video.rowBytes(0, 9), row80("old"));
    EXPECT_EQ(machine.video.rowBytes(0, 15), row80("old"));
}

}  // namespace

namespace {

// The one rule for the BIOS's rows byte, which the menu's placement and TALK mode read.
TEST_F(Drawing, TheScreensLastRowIsTheBiosByteUnlessTooFewRowsForTheMenu) {
    // The menu needs five rows, so 4 is the smallest last row that is accepted as it stands. 0 and
    // 3 are replaced by 24, the last row of a 25-row screen.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 24}, {3, 24}, {4, 4}, {24, 24}, {42, 42}, {49, 49}};
    for (const auto& [byte, expected] : cases) {
        uint8_t last = 0;
        drawInImage([&] {
            // The byte is set inside the running image, just before lastScreenRow() reads it.
            pokeByte(biosDataSegment, biosLastRowOffset, byte);
            last = lastScreenRow();
        });
        EXPECT_EQ(last, expected) << "BIOS byte " << int(byte);
    }
}

}  // namespace
