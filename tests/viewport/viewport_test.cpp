// The text window: paging three lines at a time by LF count, the cursor rows it sets,
// refusals that draw nothing, and the clearing of the text rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace {

namespace keys = support::keys;

// Line n of the help text as the window shows it.
std::string helpLine(int n) {
    // Lines count from 1, and the result leaves out the CR LF. Each pass steps over one CR LF, so
    // n must name a line that ends in CR LF: the search result goes straight into the arithmetic.
    const char* text = reinterpret_cast<const char*>(builtInHelpText);
    for (int line = 1; line < n; ++line) text = std::strstr(text, "\r\n") + 2;
    return std::string(text, std::strstr(text, "\r\n"));
}

// Adds to the shared machine a way to swap the text under the window and to compare the three text
// rows with expected lines.
class Viewport : public support::ParlotexMachine {
  protected:
    // The resident copy is live between pop-ups: the text as a read would leave it.
    void useText(const std::string& text) {
        // Bytes, closing zero and length have to agree, and the length leaves the zero out:
        // "a\r\nb\r\nc\r\nd" gives length 10 with the zero at index 10.
        std::memcpy(TextBuffer, text.data(), text.size());
        TextBuffer[text.size()] = 0;
        residentState.textLength = static_cast<uint16_t>(text.size());
    }
    void expectRows(const std::vector<std::string>& rows) const {
        // The window is screen rows 1 to 3, so rows[0] belongs to row 1. Rows beyond the list must
        // be blank, which makes an empty list mean a cleared window.
        for (uint8_t row = 1; row <= 3; ++row) {
            expectMenuRow(row, row - 1 < static_cast<int>(rows.size()) ? rows[row - 1] : "");
        }
    }
    std::vector<uint16_t> pagesDown(int count) { return std::vector<uint16_t>(count, keys::pageDown); }
};

TEST_F(Viewport, PagingDownAndUpThroughTheHelpText) {
    install();
    // The cursor starts at row 1, column 0. Paging down puts it on row 1 and keeps the column that
    // Right moved it to.
    inMenu({keys::right, keys::pageDown}, [this] {
        expectRows({helpLine(4), helpLine(5), helpLine(6)});
        expectCursorAt(1, 1);
    });
    // Paging up lands on row 3 instead, again with the column kept. The INS on row 4 shows that
    // redrawing the text leaves the menu line below it alone.
    inMenu({keys::pageDown, keys::right, keys::right, keys::pageUp}, [this] {
        expectRows({helpLine(1), helpLine(2), helpLine(3)});
        expectCursorAt(3, 2);
        EXPECT_EQ(menuRowBytes(4).substr(31, 3), "INS");
    });
    inMenu(pagesDown(7), [this] {
        expectRows({helpLine(22), helpLine(23), helpLine(24)});
    });
    // Up moves the cursor from row 1 to row 0 first, so a refused page move can be told from one
    // that sets row 1.
    inMenu(support::concat(pagesDown(7), std::vector<uint16_t>{keys::up, keys::pageDown}), [this] {
        expectRows({helpLine(22), helpLine(23), helpLine(24)});
        expectCursorAt(0, 0);  // refused: the cursor stays where Up put it
    });
    inMenu(support::concat(pagesDown(7), std::vector<uint16_t>{keys::pageUp}), [this] {
        expectRows({helpLine(19), helpLine(20), helpLine(21)});
    });
}

TEST_F(Viewport, TheLastLinesOfTheHelpTextFitTheirWidths) {
    // The widths leave out the CR LF, as helpLine cuts it off.
    EXPECT_EQ(helpLine(23).size(), 59u);
    EXPECT_EQ(helpLine(24).size(), 52u);
    EXPECT_EQ(helpLine(3), "e.g. D:\\SUBDIR\\FILENAME.EXT  \";\" and \"/\" are auto-changed to \":\" and \"\\\".");
}

// The default text's first 22 lines as a user reads them, page by page; the last two
// are the maker's address and only have their widths fixed.
TEST_F(Viewport, EveryPageOfTheHelpTextReadsAsWritten) {
    const std::string lines[22] = {
        "  Cursor up/down or PgUp/Dn to see this default text.",
        "  Cursor to the left READ section and enter a file name and press altR to read",
        "e.g. D:\\SUBDIR\\FILENAME.EXT  \";\" and \"/\" are auto-changed to \":\" and \"\\\".",
        "Up to the storage size reserved is read.  AltR to read next file section etc.",
        "If you type a new file name, altR will read the new file.  To reread from the",
        "beginning first section, altC closes the file so that altR reads from beginning",
        "This file CANNOT be written back with changes, merely changed on screen and",
        "sent to Covox st (speech thing), p1 p2(parallel printer 1/2), s1 s2(serial",
        "port 1/2) or a scratch file as listed on the top right side WRITE file name.",
        "  Backspace and Del works as expected.  Ins flip between INSert/OVeRwrite mode.",
        "  To print one line of the menu, starting at the cursor to st, p1/2 or s1/2,",
        "write the above names to the WRITE section, move cursor to the column to start",
        "printing on and type altP.  AltL for one entire line.  F9 will clear all.",
        "  To write screen text to a file, enter file name at WRITE and altW.  If the",
        "file did not exist, then it is created.  If it exists, then it is added to it.",
        "  To insert date to screen, altD.  For time, altT",
        "  To put PARLOTEX in a mode to send what is on screen to speech thing,",
        "exit menu with F10.  AltL will send one line for speech, altS for all screen",
        "alta for text above cursor, altb for text below cursor.",
        "  If these alt keys conflict with your word processor, PARLOTEX file",
        "has these values which can be changed to other keys",
        "  See the document for more details on other things this does.",
    };
    install();
    EXPECT_EQ(residentState.textLength, helpTextLength);
    for (int page = 0; page < 8; ++page) {
        // Page n starts at index 3n. On page 7 that is index 21, the last entry of the table, so
        // the two rows after it are taken from the text itself.
        inMenu(pagesDown(page), [&] {
            const int first = page * 3;
            expectRows({lines[first], first + 1 < 22 ? lines[first + 1] : helpLine(23),
                        first + 2 < 22 ? lines[first + 2] : helpLine(24)});
        });
    }
}

TEST_F(Viewport, AFourthLineWithoutCrLfIsAPageOfItsOwn) {
    install();
    // Three LFs come before the "d", so one page down starts at offset 9 and has a single line to
    // show; the two rows below it must be blanked.
    useText("a\r\nb\r\nc\r\nd");
    inMenu({keys::pageDown}, [this] {
        expectRows({"d"});
        expectCursorAt(1, 0);
    });
    inMenu({keys::pageDown, keys::pageUp}, [this] {
        expectRows({"a", "b", "c"});
        expectCursorAt(3, 0);
    });
}

// The name becomes the suffix of the test's name, text goes into the buffer, and rows is what the
// window must show before and after the keys.
struct RefusalCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
};

class PagingRefused : public Viewport, public ::testing::WithParamInterface<RefusalCase> {};

// Neither key moves a text that fits the window: nothing is drawn, the cursor stays.
TEST_P(PagingRefused, NeitherKeyDrawsOrMovesTheCursor) {
    const RefusalCase& c = GetParam();
    install();
    useText(c.text);
    // The log is emptied before the keys go in, so the counts below leave out the drawing of the
    // window when it opens.
    inMenu([this] { machine.video.clearLog(); },
           {keys::down, keys::right, keys::pageDown, keys::pageUp, keys::up, keys::up, keys::pageUp, keys::down,
            keys::down, keys::down, keys::down, keys::down},
           [this, c] {
               expectRows(c.rows);
               expectCursorAt(4, 1);
               EXPECT_EQ(machine.video.callCount(0x06), 0u);  // no row was cleared for a redraw
               EXPECT_EQ(machine.video.callCount(0x0E), 0u);
           });
}

// Texts of zero to three lines, with and without a closing CR LF. A CR LF after the third line
// must not count as the start of a fourth.
INSTANTIATE_TEST_SUITE_P(
    Texts, PagingRefused,
    ::testing::Values(RefusalCase{"Empty", "", {}}, RefusalCase{"OneLine", "one\r\n", {"one"}},
                      RefusalCase{"TwoLines", "one\r\ntwo\r\n", {"one", "two"}},
                      RefusalCase{"ThreeLines", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
                      RefusalCase{"ALastLineWithoutCrLf", "one\r\ntwo", {"one", "two"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Viewport, PagingUpFromNearTheStartGoesToTheStart) {
    install();
    useText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
    inMenu({keys::pageDown, keys::pageDown, keys::pageUp}, [this] { expectRows({"4", "5", "6"}); });
    inMenu({keys::pageDown, keys::pageDown, keys::pageUp, keys::pageUp}, [this] { expectRows({"1", "2", "3"}); });
}

TEST_F(Viewport, UpOnRowZeroAndDownOnRowFourPage) {
    install();
    // Three Downs go from row 1 to row 4; the fourth pages and sets the cursor to row 1.
    inMenu({keys::down, keys::down, keys::down, keys::down}, [this] {
        expectRows({helpLine(4), helpLine(5), helpLine(6)});
        expectCursorAt(1, 0);
    });
    // After the page down the cursor is on row 1. The first Up reaches row 0, the second pages
    // back and sets row 3.
    inMenu({keys::pageDown, keys::up, keys::up}, [this] {
        expectRows({helpLine(1), helpLine(2), helpLine(3)});
        expectCursorAt(3, 0);
    });
}

TEST_F(Viewport, F9ClearsTheRowsAndTheNextPageMoveDrawsTheBufferAgain) {
    install();
    // F9 blanks the rows but leaves the cursor and the view position as they were. The 6 in the
    // sum below is the three CR LF pairs that helpLine cuts off.
    inMenu({keys::pageDown, keys::right, keys::f9}, [this] {
        expectRows({});
        expectCursorAt(1, 1);
        // The view stays on line 4.
        EXPECT_EQ(residentState.viewPosition, helpLine(1).size() + helpLine(2).size() + helpLine(3).size() + 6);
    });
    // Typed characters change the screen and not the buffer, so paging away and back brings the
    // original lines again.
    inMenu(support::concat(support::characterKeys("edit"), std::vector<uint16_t>{keys::pageDown, keys::pageUp}),
           [this] { expectRows({helpLine(1), helpLine(2), helpLine(3)}); });
}

TEST_F(Viewport, EveryPopupStartsAtTheTextStart) {
    install();
    inMenu({keys::pageDown, keys::pageDown}, [] {});
    inMenu({}, [this] {
        expectRows({helpLine(1), helpLine(2), helpLine(3)});
        expectCursorAt(1, 0);
    });
}

}  // namespace
