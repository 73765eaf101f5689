// The child's cells as the terminal keeps them: every attribute, the character set, the
// erased cells and the wide and combining characters come back exactly when the menu's
// rows are put back; a change of size keeps the rows as a terminal does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/screen/screen_model.h"

namespace host {
namespace {

// What the terminal is sent to put back rows 0 and 1 after the menu covered them.
std::string restoredRows(ScreenModel& screen) {
    screen.terminalUpdate();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < screen.columns(); ++column) screen.writeCell(row, column, Cell{' ', 0x1F});
    screen.setSystemCursor(ScreenModel::Position{1, 0});
    screen.terminalUpdate();
    screen.clearOverlay();
    screen.setSystemCursor(std::nullopt);
    return screen.terminalUpdate();
}

TEST(CellStore, TheRowsUnderTheMenuComeBackAsTheChildDrewThem) {
    const struct {
        const char* what;
        std::string output;
        std::vector<std::string> restored;  // each found in the bytes, in this order
    } cases[] = {
        {"dim, concealed, underline colour, overline, double underline",
         "\x1b[2mDIM|\x1b[8mSECRET|\x1b[0m|\x1b[4;58;5;196mUL196|\x1b[0m|\x1b[53mOVER|\x1b[21mDBL\x1b[0m",
         {"\x1b[0;2mDIM|", "\x1b[0;2;8mSECRET|", "\x1b[0m|", "\x1b[0;4;58;5;196mUL196|", "\x1b[0m|",
          "\x1b[0;53mOVER|", "\x1b[0;53;4:2mDBL"}},
        {"underline styles and colours in both forms",
         "\x1b[4:3;58:2::255:0:0mC\x1b[4:0;38:5:100;48;2;1;2;3mP\x1b[0;1;3;5;7;9;31;103mQ",
         {"\x1b[0;4:3;58;2;255;0;0mC", "\x1b[0;38;5;100;48;2;1;2;3;58;2;255;0;0mP", "\x1b[0;1;3;5;7;9;31;103mQ"}},
        {"unknown parameters change nothing", "\x1b[4;73;1;3:9;58;5mX", {"\x1b[0;1;3;4mX"}},
        {"the line drawing set, and the ASCII set after it", "\x1b(0lqk\x1b(B ok",
         {"\x1b(0lqk", "\x1b(B ok"}},
        {"the line drawing set shifted in", "\x1b)0a\x0ex\x0f",
         {"a", "\x1b(0x", "\x1b(B\x0f"}},
        // The UK set draws only # otherwise (as £).
        {"a # drawn in the UK set, and in ASCII after it", "#\x1b(A#a\x1b(B#", {"#\x1b(A#\x1b(Ba#"}},
        {"the terminal left in the UK set", "\x1b(Ax#", {"\x1b(Bx\x1b(A#", "\x1b(A\x0f"}},
        {"erased with a background to the end of the row", "ab\x1b[41m\x1b[K\x1b[0m",
         {"ab", "\x1b[0;41m\x1b[K"}},
        {"erased characters in the middle", "ab\x1b[44m\x1b[3X\x1b[0m\x1b[5Cc",
         {"ab", "\x1b[0;44m\x1b[3X", "\x1b[1;8H\x1b[0mc"}},
        {"a written blank is written", "a   \x1b[Kb", {"a   b"}},
        // The menu reached past the child's row: the row is made blank and drawn again
        // as far as the child's reached, its erased end kept as erased cells.
        {"a short row made blank again", "abc", {"\x1b[1;1H\x1b[M\x1b[L\x1b[0mabc\x1b[2;1H"}},
        {"a row written far, erased back", "long text\r\x1b[Kab\rlong", {"\x1b[M\x1b[L\x1b[0mlong\x1b[2;1H"}},
        {"a row erased but for its start", "long text\x1b[5G\x1b[K", {"\x1b[M\x1b[L\x1b[0mlong\x1b[1;9H \x1b[1;9H\x1b[X"}},
        {"wide and combining characters", "e\xcc\x81\xe6\x97\xa5x", {"e\xcc\x81\xe6\x97\xa5x"}},
        {"a hyperlink", "\x1b]8;id=7;http://a.example/\x1b\\link\x1b]8;;\x1b\\ no",
         {"\x1b]8;id=7;http://a.example/\x1b\\link", "\x1b]8;;\x1b\\ no"}},
        {"a saved pen and set restored", "x\x1b[31m\x1b(0\x1b" "7\x1b[32m\x1b(B\x1b" "8q",
         {"\x1b(Bx", "\x1b[0;31m\x1b(0q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenModel screen(25, 80, nullptr);
        screen.childOutput(c.output);
        const std::string restored = restoredRows(screen);
        std::size_t at = 0;
        for (const std::string& part : c.restored) {
            const std::size_t found = restored.find(part, at);
            ASSERT_NE(found, std::string::npos) << "no " << ::testing::PrintToString(part) << " in "
                                                << ::testing::PrintToString(restored.substr(at));
            at = found + part.size();
        }
    }
}

TEST(CellStore, AfterTheRowsTheTerminalHasTheChildsPenSetsAndCursor) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("ab\x1b[1;35m\x1b)0\x0eqq\x1b[3;7H");
    const std::string restored = restoredRows(screen);
    const std::string back = "\x1b[0;1;35m\x1b(B\x0e";
    const std::size_t cursor = restored.rfind("\x1b[3;7H");
    ASSERT_NE(cursor, std::string::npos) << ::testing::PrintToString(restored);
    EXPECT_EQ(restored.substr(cursor + 6), back) << ::testing::PrintToString(restored);
    // Drawn in the line drawing set, read as the characters they show.
    EXPECT_NE(restored.find("\x1b(B\x0f" "ab\x1b[0;1;35m\x1b(0qq"), std::string::npos) << ::testing::PrintToString(restored);
    EXPECT_EQ(screen.readCell(0, 2).character, 0xC4);  // ─
    EXPECT_EQ(screen.ownText(0, 3), "\xe2\x94\x80");
    screen.childOutput("\x1b(A\x0f#");
    EXPECT_EQ(screen.readCell(2, 6).character, 0x9C);  // £
    EXPECT_EQ(screen.ownText(2, 6), "\xc2\xa3");
}

TEST(CellStore, ARowOnlyErasedIsErasedAgainNotWrittenWithBlanks) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("x\r\n\x1b[42m\x1b[2K\x1b[0m");
    const std::string restored = restoredRows(screen);
    EXPECT_EQ(restored.find("    "), std::string::npos) << ::testing::PrintToString(restored);
    EXPECT_NE(restored.find("\x1b[2;1H\x1b[M\x1b[L\x1b[0;42m\x1b[K"), std::string::npos)
        << ::testing::PrintToString(restored);
}

// A terminal that shrinks takes the rows below the cursor first, then pushes the top
// ones up; growing again brings back rows that went up.
TEST(CellStore, ShrinkingAndGrowingAgainLosesNoRow) {
    ScreenModel screen(30, 40, nullptr);
    for (int line = 1; line <= 30; ++line) screen.childOutput(std::to_string(line) + (line < 30 ? "\r\n" : ""));
    screen.resize(25, 40);
    EXPECT_EQ(screen.rowText(0).substr(0, 2), "6 ");
    EXPECT_EQ(screen.childCursor().row, 24);
    screen.childOutput("\r\nmore");  // a scroll meanwhile: the row pushed up is the next to come back
    screen.resize(30, 40);
    EXPECT_EQ(screen.rowText(0).substr(0, 2), "2 ");
    EXPECT_EQ(screen.rowText(29).substr(0, 4), "more");
    EXPECT_EQ(screen.childCursor().row, 29);

    // Rows that scrolled up come back too, as a terminal brings back its history.
    ScreenModel scrolled(10, 40, nullptr);
    for (int line = 1; line <= 30; ++line) scrolled.childOutput(std::to_string(line) + "\r\n");
    scrolled.resize(15, 40);
    EXPECT_EQ(scrolled.rowText(0).substr(0, 3), "17 ");  // 22 to 30 and a blank row were on the screen
    EXPECT_EQ(scrolled.childCursor().row, 14);

    ScreenModel prompt(30, 40, nullptr);
    prompt.childOutput("$ ls\r\nfile\r\n$ ");
    prompt.resize(20, 40);
    EXPECT_EQ(prompt.rowText(0).substr(0, 4), "$ ls");  // the empty rows below the cursor went
    EXPECT_EQ(prompt.childCursor().row, 2);
}

TEST(CellStore, ANewHeightWithTheMenuClosedSendsNothing) {
    ScreenModel screen(30, 80, nullptr);
    screen.childOutput("$ seq\r\n1\r\n2\r\n$ ");
    screen.terminalUpdate();
    screen.resize(25, 80);
    EXPECT_EQ(screen.terminalUpdate(), "");
    screen.resize(30, 80);
    EXPECT_EQ(screen.terminalUpdate(), "");
    screen.childOutput("x");
    EXPECT_EQ(screen.childCursor().column, 3);
}

// The rows of the screen as text, each ended where its text ends.
std::vector<std::string> rowsOf(const ScreenModel& screen) {
    std::vector<std::string> rows;
    for (int row = 0; row < screen.rows(); ++row) {
        std::string text = screen.rowText(row);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

// A new width rewraps as the terminal does: the rows the child wrote past the right edge
// are one line, joined and cut again; a row ended by a new line is cut or kept; the
// cursor stays on its character.
TEST(CellStore, ANewWidthRewrapsTheLinesTheChildWrapped) {
    const struct {
        const char* what;
        std::string output;
        int columns;
        std::vector<std::string> rows;
        ScreenModel::Position cursor;
    } cases[] = {
        // The blank rows at the bottom are lines too: the top row goes up into the history.
        {"a wrapped line cut again narrower", "abcdefghijklmnop\r\nx", 6,
         {"ghijkl", "mnop", "x", "", "", ""}, {2, 1}},
        {"a wrapped line joined wider", "abcdefghijklmnop\r\nx", 20, {"abcdefghijklmnop", "x", "", "", "", ""}, {1, 1}},
        {"a row ended by a new line is cut in two, never joined", "0123456789\r\nabc\r\n", 6,
         {"6789", "abc", "", "", "", ""}, {2, 0}},
        {"rows ended by new lines are kept wider", "0123456789\r\nabc", 12, {"0123456789", "abc", "", "", "", ""}, {1, 3}},
        {"a cursor on a typed line that wraps", "$ echo one two three", 8,
         {"ne two t", "hree", "", "", "", ""}, {1, 4}},
        {"a wide character never cut in two", "abcdefgh\xe6\x97\xa5z", 9,
         {"abcdefgh", "\xe6\x97\xa5z", "", "", "", ""}, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenModel screen(6, 10, nullptr);
        screen.childOutput(c.output);
        screen.terminalUpdate();
        screen.resize(6, c.columns);
        std::vector<std::string> rows = rowsOf(screen);
        for (int row = 0; row < 6; ++row) {
            std::string own;
            for (int column = 0; column < screen.columns(); ++column) own += screen.ownText(row, column);
            own.erase(own.find_last_not_of(' ') + 1);
            rows[std::size_t(row)] = own;
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(screen.childCursor().row, c.cursor.row);
        EXPECT_EQ(screen.childCursor().column, c.cursor.column);
        EXPECT_EQ(screen.terminalUpdate(), "");  // the terminal rewrapped its own rows
    }
}

// Narrower and back gives the rows as they were, those pushed up into the history too,
// and the child's next character lands where the terminal's does.
TEST(CellStore, NarrowerAndBackLosesNothingAndTheNextOutputLandsRight) {
    ScreenModel screen(4, 10, nullptr);
    screen.childOutput("1\r\n2\r\nabcdefghijklmnopqrst\r\n$ ");
    screen.resize(4, 5);
    EXPECT_EQ(rowsOf(screen), (std::vector<std::string>{"fghij", "klmno", "pqrst", "$"}));
    screen.resize(4, 10);
    EXPECT_EQ(rowsOf(screen), (std::vector<std::string>{"2", "abcdefghij", "klmnopqrst", "$"}));
    screen.childOutput("ls\r\nout");
    EXPECT_EQ(rowsOf(screen), (std::vector<std::string>{"abcdefghij", "klmnopqrst", "$ ls", "out"}));

    // A line filled to the right edge, the cursor waiting there: it wraps the next character.
    ScreenModel edge(3, 10, nullptr);
    edge.childOutput("0123456789abcde");
    edge.resize(3, 5);
    EXPECT_EQ(rowsOf(edge), (std::vector<std::string>{"56789", "abcde", ""}));
    edge.childOutput("Z");
    EXPECT_EQ(rowsOf(edge), (std::vector<std::string>{"56789", "abcde", "Z"}));
    // A new height alone: the cursor still waits, and the next character wraps.
    ScreenModel taller(3, 10, nullptr);
    taller.childOutput("1\r\n2\r\n0123456789");
    taller.resize(4, 10);
    taller.childOutput("Z");
    EXPECT_EQ(rowsOf(taller), (std::vector<std::string>{"1", "2", "0123456789", "Z"}));

    edge.resize(3, 20);
    EXPECT_EQ(rowsOf(edge), (std::vector<std::string>{"0123456789abcdeZ", "", ""}));
    EXPECT_EQ(edge.childCursor().column, 16);
}

// Drawn again under the menu, a wrapped row runs on into the next with nothing between,
// so that the terminal wraps it again, and a later rewrap still joins the two.
TEST(CellStore, ARowDrawnAgainUnderTheMenuStaysWrapped) {
    ScreenModel screen(4, 10, nullptr);
    screen.childOutput("abcdefghijKLM");
    screen.terminalUpdate();
    screen.writeCell(3, 0, Cell{'#', 0x1F});
    screen.resize(4, 12);
    const std::string drawn = screen.terminalUpdate();
    EXPECT_NE(drawn.find("abcdefghijKLM"), std::string::npos) << ::testing::PrintToString(drawn);
    EXPECT_LT(drawn.find("\x1b[2;1H\x1b[M\x1b[L"), drawn.find("abcdef")) << ::testing::PrintToString(drawn);
    screen.clearOverlay();
    screen.terminalUpdate();
    screen.resize(4, 20);
    EXPECT_EQ(rowsOf(screen), (std::vector<std::string>{"abcdefghijKLM", "", "", ""}));
}

// CSI 3 J erases the history: a taller window brings none of it back, as a terminal
// whose history was erased adds blank rows below. The alternate screen has no history
// of its own to erase.
TEST(CellStore, TheSavedLinesErasedComeBackNoMore) {
    for (const bool alternate : {false, true}) {
        ScreenModel screen(10, 40, nullptr);
        for (int line = 1; line <= 30; ++line) screen.childOutput(std::to_string(line) + "\r\n");
        screen.childOutput(alternate ? "\x1b[?1049h\x1b[3J\x1b[?1049l" : "\x1b[3J");
        screen.resize(15, 40);
        EXPECT_EQ(screen.rowText(0).substr(0, 3), alternate ? "17 " : "22 ") << alternate;
        EXPECT_EQ(screen.childCursor().row, alternate ? 14 : 9) << alternate;
    }
}

// Random bytes (broken UTF-8, controls, stray sequences) end as the same cells, pen and
// cursor whether they come at once or byte by byte.
TEST(CellStore, RandomBytesEndAlikeAtOnceOrByteByByte) {
    uint32_t seed = 27;
    std::string bytes;
    for (int i = 0; i < 60000; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 23);
    }
    ScreenModel whole(25, 80, nullptr), single(25, 80, nullptr);
    whole.childOutput(bytes);
    for (const char byte : bytes) single.childOutput(std::string_view(&byte, 1));
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(whole.ownText(row, column), single.ownText(row, column)) << row << "," << column;
            ASSERT_EQ(whole.readCell(row, column).attribute, single.readCell(row, column).attribute);
        }
    EXPECT_EQ(whole.childCursor().row, single.childCursor().row);
    EXPECT_EQ(whole.childCursor().column, single.childCursor().column);
    EXPECT_EQ(whole.terminalUpdate(), single.terminalUpdate());
}

}  // namespace
}  // namespace host
