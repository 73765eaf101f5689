// The screen model: the child's cells as the system reads them, the overlay the system
// writes, a write-back of what was read showing the child's own cell again, and the
// bytes that bring the terminal up to date.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/screen_model.h"

namespace host {
namespace {

TEST(ScreenModel, TheChildsCellsReadAsCodePage437WithPcColours) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("plain \x1b[31mred\x1b[0m \x1b[1;34;43mbold\x1b[0m \x1b[7mrev\x1b[0m "
                       "\x1b[38;2;90;250;80mtrue\x1b[0m \xc3\xa9\xe6\x97\xa5\xe2\x95\x90");
    const struct {
        int column;
        uint8_t character, attribute;
    } cases[] = {
        {0, 'p', 0x07},    // default colours: light grey on black
        {6, 'r', 0x04},    // ANSI red is PC colour 4
        {10, 'b', 0x69},   // bold blue on yellow: bright blue on brown
        {15, 'r', 0x70},   // reverse
        {19, 't', 0x0A},   // true colour: the nearest PC colour, light green
        {24, 0x82, 0x07},  // é
        {25, '?', 0x07},   // a character code page 437 lacks reads as the stand-in
        {27, 0xCD, 0x07},  // ═ after the wide character's two cells
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const Cell cell = screen.readCell(0, c.column);
        EXPECT_EQ(cell.character, c.character);
        EXPECT_EQ(cell.attribute, c.attribute);
    }
}

TEST(ScreenModel, WritingBackWhatWasReadShowsTheChildsOwnCellAgain) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("\x1b[32mgreen \xe6\x97\xa5 text\x1b[0m\r\n$ ");
    screen.terminalUpdate();
    Cell saved[80];
    for (int column = 0; column < 80; ++column) saved[column] = screen.readCell(0, column);
    for (int column = 0; column < 80; ++column) screen.writeCell(0, column, Cell{0xCD, 0x1F});
    EXPECT_FALSE(screen.overlayEmpty());
    const std::string drawn = screen.terminalUpdate();
    EXPECT_NE(drawn.find("\xe2\x95\x90"), std::string::npos);  // ═ in UTF-8
    EXPECT_NE(drawn.find("\x1b[0;97;44m"), std::string::npos);  // bright white on blue

    for (int column = 0; column < 80; ++column) screen.writeCell(0, column, saved[column]);
    EXPECT_TRUE(screen.overlayEmpty());
    const std::string restored = screen.terminalUpdate();
    EXPECT_NE(restored.find("\x1b[0;32mgreen"), std::string::npos);  // its own colour
    EXPECT_NE(restored.find("\xe6\x97\xa5"), std::string::npos);      // its own character
    EXPECT_NE(restored.find("\x1b[2;3H"), std::string::npos);        // the child's cursor
    EXPECT_EQ(screen.terminalUpdate(), "");                           // nothing more to send
}

// libvterm on its own never returns from a repeat that comes before any character; here
// it repeats a blank, and what follows is drawn as usual.
TEST(ScreenModel, ARepeatBeforeAnyCharacterDrawsOnlyBlanks) {
    for (const char* output : {"\x1b[b", "\x1b[1b", "\x1b[H\x1b[3b", "\xc3\x1b[b"}) {
        SCOPED_TRACE(output);
        ScreenModel screen(25, 80, nullptr);
        screen.childOutput(output);
        screen.childOutput("ab\x1b[2b");
        const std::string row = screen.rowText(0);
        const std::size_t drawn = row.find("abbb");
        ASSERT_NE(drawn, std::string::npos) << row;
        EXPECT_EQ(row.substr(0, drawn), std::string(drawn, ' '));
    }
}

// libvterm on its own writes past its memory on a CSI sequence of more than 16
// arguments: the model keeps the first 16, however the child's writes cut the sequence.
TEST(ScreenModel, ACsiSequenceKeepsItsFirstSixteenArguments) {
    std::string many = "\x1b[", bold = "0;";
    for (int i = 0; i < 20; ++i) many += "0;";
    for (int i = 0; i < 14; ++i) bold += "1;";
    const struct {
        const char* what;
        std::string output;
        uint8_t attribute;  // of the X drawn after it
    } cases[] = {
        {"sixteen arguments, the last red", "\x1b[" + bold + "31mX", 0x0C},
        {"the ones past sixteen are dropped", "\x1b[" + bold + "1;31mX", 0x0F},
        {"sub-arguments count too", "\x1b[1" + std::string(20, ':') + ";31mX", 0x0F},
        {"a sequence after the long one is whole", many + "m\x1b[32;1mX", 0x0A},
        {"an Esc restarts the count", many + "\x1b[" + bold + "31mX", 0x0C},
        {"control bytes inside the escape", "\x1b\x17[" + bold + "1;31mX", 0x0F},
        {"a control byte inside the sequence", "\x1b[" + bold + "\a1;31mX", 0x0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {
            ScreenModel screen(25, 80, nullptr);
            screen.childOutput(c.output.substr(0, cut));
            screen.childOutput(c.output.substr(cut));
            const Cell x = screen.readCell(0, 0);
            ASSERT_EQ(x.character, 'X') << "cut at " << cut;
            ASSERT_EQ(x.attribute, c.attribute) << "cut at " << cut;
        }
    }
}

// A flood of lines passed in one piece ends as the same screen as byte by byte (where
// no line can be left out): cells, colours, cursor, and the character a repeat draws.
TEST(ScreenModel, AFloodOfLinesEndsAsTheSameScreenAsByteByByte) {
    std::string lines, longLines, utf8Lines, bareLineFeeds, shrinking;
    for (int n = 0; n < 40; ++n) {
        const std::string number = std::to_string(n);
        lines += "line " + number + "\t|\r\n";
        longLines += std::string(23 + n % 7, char('a' + n % 26)) + "\r\n";
        utf8Lines += "Gr\xc3\xbc\xc3\x9f " + number + " \xe6\x97\xa5\r\n";
        bareLineFeeds += number + "\n";
        shrinking += std::string(19 - n / 3, char('A' + n % 26)) + "\r\n";
    }
    const struct {
        const char* name;
        std::string output;
    } cases[] = {
        {"at the last row", "\x1b[31m" + lines + "tail\x1b[b"},
        {"from the top", "\x1b[H\x1b[44m" + lines + lines},
        {"lines that wrap", longLines},
        {"UTF-8 text", utf8Lines + "x\x1b[3b"},
        {"line feeds without returns", "\x1b[5;7H" + bareLineFeeds},
        {"in a scroll region", "\x1b[H\x1b[2J\x1b[3;8r\x1b[5H" + lines + "\x1b[r\x1b[1;2H"},
        {"in a region of all rows but the last", "\x1b[1;9r\x1b[9H" + lines},
        {"from above a scroll region", "\x1b[3;8r\x1b[1H" + lines},
        {"below a scroll region", "\x1b[1;5r\x1b[10H" + shrinking},
        {"with left and right margins", "\x1b[?69h\x1b[3;15s\x1b[10H" + lines},
        {"the region set and put back", "\x1b[2;5r\x1b[r\x1b[10H" + lines},
        {"inside a title", "\x1b]0;" + lines + "\x07" + lines},
        {"after a partial UTF-8 character", lines + "\xe6\x97" + lines},
        {"blank lines", "text" + std::string(40, '\r') + std::string(30, '\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel whole(10, 20, nullptr), byteByByte(10, 20, nullptr);
        const std::string screenful = "\x1b[1;32mfirst screen\r\n\x1b[0m";
        whole.childOutput(screenful);
        whole.childOutput(c.output);
        byteByByte.childOutput(screenful);
        for (const char byte : c.output) byteByByte.childOutput(std::string_view(&byte, 1));
        for (int row = 0; row < 10; ++row) {
            EXPECT_EQ(whole.rowText(row), byteByByte.rowText(row)) << "row " << row;
            for (int column = 0; column < 20; ++column)
                EXPECT_EQ(whole.readCell(row, column).attribute, byteByByte.readCell(row, column).attribute)
                    << "row " << row << ", column " << column;
        }
        EXPECT_EQ(whole.childCursor().row, byteByByte.childCursor().row);
        EXPECT_EQ(whole.childCursor().column, byteByByte.childCursor().column);
    }
}

TEST(ScreenModel, TheCursorShowsWhileTheMenuIsUpOverAProgramThatHidesIt) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("\x1b[?25l");  // as vim or less do
    screen.writeCell(0, 0, Cell{'M', 0x1F});
    EXPECT_NE(screen.terminalUpdate().find("\x1b[?25h"), std::string::npos);
    screen.writeCell(0, 0, Cell{' ', 0x07});
    EXPECT_NE(screen.terminalUpdate().find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(screen.terminalUpdate(), "");
}

TEST(ScreenModel, ACursorBelowTheLastRowIsHidden) {
    ScreenModel screen(25, 80, nullptr);
    screen.setSystemCursor(ScreenModel::Position{25, 0});  // how the preview hides it
    const std::string hidden = screen.terminalUpdate();
    EXPECT_EQ(hidden.find("\x1b[26;1H"), std::string::npos);
    EXPECT_NE(hidden.find("\x1b[?25l"), std::string::npos);
    screen.setSystemCursor(ScreenModel::Position{12, 0});
    const std::string shown = screen.terminalUpdate();
    EXPECT_NE(shown.find("\x1b[13;1H"), std::string::npos);
    EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
}

TEST(ScreenModel, TheChildsStatusQueriesAreAnsweredByTheModel) {
    std::string answers;
    ScreenModel screen(25, 80, [&answers](std::string_view bytes) { answers += bytes; });
    screen.childOutput("ab\x1b[6n");
    EXPECT_EQ(answers, "\x1b[1;3R");
}

TEST(ScreenModel, AResizedWindowIsSentAgainWithTheSystemsCellsThatStillFit) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("kept text");
    screen.writeCell(0, 20, Cell{'M', 0x1F});
    screen.writeCell(0, 70, Cell{'X', 0x1F});
    screen.terminalUpdate();
    screen.resize(20, 60);
    EXPECT_FALSE(screen.overlayEmpty());
    EXPECT_EQ(screen.readCell(0, 20).character, 'M');
    const std::string update = screen.terminalUpdate();
    EXPECT_NE(update.find("kept text"), std::string::npos);
    EXPECT_NE(update.find('M'), std::string::npos);
    EXPECT_EQ(update.find('X'), std::string::npos);
    screen.writeCell(0, 20, Cell{' ', 0x07});  // what the child's cell reads as: its own again
    EXPECT_TRUE(screen.overlayEmpty());
}

}  // namespace
}  // namespace host
