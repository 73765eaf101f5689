// The screen model: the child's cells as the system reads them, the overlay the system
// writes, a write-back of what was read showing the child's own cell again, and the
// bytes that bring the terminal up to date.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/terminal/screen/screen_model.h"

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

TEST(ScreenModel, TheSystemsCellsCarryItsColoursAndClearingThemShowsTheChildsOwn) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("\x1b[32mgreen \xe6\x97\xa5 text\x1b[0m\r\n$ ");
    screen.terminalUpdate();
    // Light grey on black is what the child's blanks read as; the terminal's own default
    // colours may be black on white, so the system's blanks are drawn in its colours.
    for (int column = 0; column < 80; ++column) screen.writeCell(1, column, Cell{' ', 0x07});
    screen.writeCell(0, 0, Cell{0xCD, 0x1F});
    EXPECT_FALSE(screen.overlayEmpty());
    const std::string drawn = screen.terminalUpdate();
    EXPECT_NE(drawn.find("\x1b[2;1H\x1b[0;37;40m" + std::string(80, ' ')), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("\x1b[0;97;44m\xe2\x95\x90"), std::string::npos);  // bright white on blue, ═

    screen.clearOverlay();
    EXPECT_TRUE(screen.overlayEmpty());
    const std::string restored = screen.terminalUpdate();
    EXPECT_NE(restored.find("\x1b[0;32mg"), std::string::npos);  // its own colour
    // Its default colours, on a row made blank again: the system's blanks reached past its own.
    EXPECT_NE(restored.find("\x1b[2;1H\x1b[M\x1b[L\x1b[0m$ "), std::string::npos) << restored;
    EXPECT_EQ(screen.terminalUpdate(), "");                     // nothing more to send
}

// A second model stands in for the real terminal: it gets the child's output and the
// host's updates, as the terminal does. The menu must land on its rows whole, and after
// it the child's next output must land where it would have without it.
TEST(ScreenModel, TheMenuIsDrawnUnderTheHostsModesAndTheChildsComeBack) {
    const std::string wrapped = "\x1b[3;1H" + std::string(80, 'x');
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"insert mode", "\x1b[4habcdef\x1b[1;3H", "XY"},
        {"origin mode in a scroll region", "\x1b[5;10r\x1b[?6hin the region\x1b[3;4H", "Z\r\nnext"},
        {"a pending wrap at the last column", wrapped, "Y"},
        {"all three", "\x1b[4h\x1b[2;20r\x1b[?6h\x1b[2;1H" + std::string(80, 'w'), "Y\x1b[1;1HQ"},
        {"a wide character at the last column", "\x1b[1;79H\xe6\x97\xa5", "Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenModel model(25, 80, nullptr), terminal(25, 80, nullptr);
        for (ScreenModel* screen : {&model, &terminal}) screen->childOutput(c.before);
        terminal.childOutput(model.terminalUpdate());
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 80; ++column) model.writeCell(row, column, Cell{'M', 0x1F});
        model.setSystemCursor(ScreenModel::Position{1, 0});
        terminal.childOutput(model.terminalUpdate());
        for (int row = 0; row < 5; ++row) ASSERT_EQ(terminal.rowText(row), std::string(80, 'M')) << row;
        model.clearOverlay();
        model.setSystemCursor(std::nullopt);
        terminal.childOutput(model.terminalUpdate());
        for (ScreenModel* screen : {&model, &terminal}) screen->childOutput(c.after);
        for (int row = 0; row < 25; ++row) ASSERT_EQ(terminal.rowText(row), model.rowText(row)) << row;
        EXPECT_EQ(terminal.childCursor().row, model.childCursor().row);
        EXPECT_EQ(terminal.childCursor().column, model.childCursor().column);
    }
}

TEST(ScreenModel, LeavingTurnsOffWhatTheChildLeftSet) {
    const struct {
        const char* what;
        std::string output;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"nothing set: nothing that moves the cursor", "plain",
         {"\x1b[0m", "\x1b[?1l\x1b>", "\x1b[?1000l", "\x1b[?2004l", "\x1b[?25h"}, {"\x1b[r", "\x1b[?1049l"}},
        {"vim's modes", "\x1b[?1049h\x1b[?1h\x1b=\x1b[?2004h\x1b[?1002h\x1b[?25l\x1b[1;20r\x1b[31m",
         {"\x1b[?1049l", "\x1b[?6l\x1b[r\x1b[1;1H", "\x1b[?1l\x1b>", "\x1b[?1002l", "\x1b[?2004l", "\x1b[?25h"}, {}},
        {"the alternate screen of mode 47", "\x1b[?47h", {"\x1b[?47l"}, {"\x1b[?1049l"}},
        {"modes turned off again", "\x1b[?1049h\x1b[5;9r\x1b[?1049l\x1b[r", {}, {"\x1b[?1049l", "\x1b[r"}},
        {"a full reset", "\x1b[?1049h\x1b[5;9r\x1b" "c", {}, {"\x1b[?1049l", "\x1b[r"}},
        {"the keyboard enhancement pushed twice, popped once", "\x1b[>1u\x1b[>5u\x1b[<u", {"\x1b[<1u"}, {"\x1b[=0u"}},
        {"the keyboard enhancement popped as often as pushed", "\x1b[>1u\x1b[>5u\x1b[<2u", {}, {"u"}},
        {"the keyboard enhancement set without a push", "\x1b[=1u", {"\x1b[=0u"}, {"\x1b[<"}},
        {"the keyboard enhancement set on a push", "\x1b[>1u\x1b[=3u", {"\x1b[<1u"}, {"\x1b[=0u"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {  // however the writes cut it
            ScreenModel screen(25, 80, nullptr);
            screen.childOutput(c.output.substr(0, cut));
            screen.childOutput(c.output.substr(cut));
            const std::string leaving = screen.leavingBytes();
            for (const std::string& part : c.present) ASSERT_NE(leaving.find(part), std::string::npos) << part << cut;
            for (const std::string& part : c.absent) ASSERT_EQ(leaving.find(part), std::string::npos) << part << cut;
        }
    }
}

// A repeat draws the character just before it again, as the terminal does, and wraps
// as that character would; after a control, or with no character yet, it draws nothing.
TEST(ScreenModel, ARepeatDrawsTheCharacterBeforeItAgain) {
    const std::string wide = "\xe6\x97\xa5";  // 日
    const struct {
        const char* what;
        std::string output;
        std::string row0, row1;  // how they start (a wide character: its stand-in, a blank)
    } cases[] = {
        {"a letter", "ab\x1b[2b", "abbb ", " "},
        {"no count is one", "ab\x1b[bc", "abbc ", " "},
        {"nothing before it", "\x1b[3bab", "ab ", " "},
        {"a control before it", "a\r\x1b[3bb", "b ", " "},
        {"a sequence before it", "a\x1b[1m\x1b[3bb", "ab ", " "},
        {"a C1 control before it", "a\xc2\x9c\x1b[3bb", "ab ", " "},
        {"a wide character wraps whole", "\x1b[1;8H" + wide + "\x1b[2b", "       ?  ", "? ? "},
        {"a wide character at the last column", "\x1b[1;9H" + wide + "\x1b[5b", "        ? ", "? ? ? ? ? "},
        {"at most a screenful", "\x1b[2;1Hx\x1b[2000000000b", "xxxxxxxxxx", "xxxxxxxxxx"},
        {"with a leader it is no repeat", "a\x1b[?3b", "a ", " "},
        {"with an intermediate it is no repeat", "a\x1b[3 b", "a ", " "},
        {"a malformed byte is repeated as what it draws", "\xff\x1b[1b", "?? ", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {
            ScreenModel screen(3, 10, nullptr);
            screen.childOutput(c.output.substr(0, cut));
            screen.childOutput(c.output.substr(cut));
            ASSERT_EQ(screen.rowText(0).substr(0, c.row0.size()), c.row0) << "cut at " << cut;
            ASSERT_EQ(screen.rowText(1).substr(0, c.row1.size()), c.row1) << "cut at " << cut;
        }
    }
}

// Output that once crashed or hung libvterm: the model takes it, and draws on after it.
TEST(ScreenModel, HostileOutputLeavesAWorkingScreen) {
    const struct {
        const char* what;
        std::string output;
    } cases[] = {
        {"a wide character, then a repeat", "x\346\234\254\033[200b"},
        {"a C1 control in UTF-8, then a repeat", "\302\234\033[b"},
        {"C1 controls walking left into an insert", "\x1b[4h\x1b[1;3H\xc2\x85\xc2\x85\xc2\x85\xc2\x85x"},
        {"a repeat after a lone combining mark", "a\x1b[C\xcc\x81\x1b[5b"},
        {"a C1 control cut by a sequence", "\xc2\x1b[1m\x9c\x1b[4h\x1b[1;2H\xc2\x1b[m\x85xy"},
        {"a single shift before a cut character", "\xc2\x1bNA\x9c\x1b[4h\x1b[Hxy"},
        {"an escape ended by [, then many sub-arguments", "\x1b$[" + std::string(17, ':') + "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenModel screen(30, 100, nullptr);
        screen.childOutput(c.output);
        screen.terminalUpdate();
        screen.childOutput("\x18\x1b" "c" "drawn");
        EXPECT_EQ(screen.rowText(0).substr(0, 6), "drawn ");
    }
}

// "ESC $ [" is an escape that ends at its "[", as the terminal reads it: what follows is text.
TEST(ScreenModel, AnEscapeWithAnIntermediateEndsAtItsFinalByte) {
    for (const char* escape : {"\x1b$[", "\x1b#]", "\x1b%P"}) {
        SCOPED_TRACE(escape + 1);
        ScreenModel screen(25, 80, nullptr);
        screen.childOutput(std::string(escape) + "5mtext");
        EXPECT_EQ(screen.rowText(0).substr(0, 6), "5mtext");
    }
}

// Random output as a child may write it (a binary file sent to the terminal); this one
// crashed libvterm on its last byte.
TEST(ScreenModel, RandomOutputLeavesAWorkingScreen) {
    std::ifstream file(std::string(PARLOTEX_SOURCE_DIR) + "/../shared/fixtures/child-output/random-scroll-crash.bin",
                       std::ios::binary);
    std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (output.empty()) GTEST_SKIP() << "no random output beside the source";
    ScreenModel screen(30, 100, nullptr);
    for (std::size_t at = 0; at < output.size(); at += 4096) {
        screen.childOutput(std::string_view(output).substr(at, 4096));
        screen.terminalUpdate();
    }
    screen.childOutput("\x18\x1b" "c" "drawn");
    EXPECT_EQ(screen.rowText(0).substr(0, 6), "drawn ");
}

// libvterm on its own writes past its memory on a CSI sequence of more than 16
// arguments: the model keeps the first 16, however the child's writes cut the sequence.
// libvterm is given the first sixteen arguments of a sequence (it writes past its array
// otherwise); the pen reads an SGR sequence whole, as a terminal does.
TEST(ScreenModel, ACsiSequenceOfManyArgumentsIsReadWhole) {
    std::string many = "\x1b[", bold = "0;";
    for (int i = 0; i < 20; ++i) many += "0;";
    for (int i = 0; i < 14; ++i) bold += "1;";
    const struct {
        const char* what;
        std::string output;
        uint8_t attribute;  // of the X drawn after it
    } cases[] = {
        {"sixteen arguments, the last red", "\x1b[" + bold + "31mX", 0x0C},
        {"the ones past sixteen are read too", "\x1b[" + bold + "1;31mX", 0x0C},
        {"sub-arguments count too", "\x1b[1" + std::string(20, ':') + ";31mX", 0x0C},
        {"a sequence after the long one is whole", many + "m\x1b[32;1mX", 0x0A},
        {"an Esc restarts the count", many + "\x1b[" + bold + "31mX", 0x0C},
        {"control bytes inside the escape", "\x1b\x17[" + bold + "1;31mX", 0x0C},
        {"a control byte inside the sequence", "\x1b[" + bold + "\a1;31mX", 0x0C},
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
// Each flood is long enough to reach libvterm in several parts.
TEST(ScreenModel, AFloodOfLinesEndsAsTheSameScreenAsByteByByte) {
    std::string lines, longLines, utf8Lines, bareLineFeeds, shrinking;
    for (int n = 0; n < 120; ++n) {
        const std::string number = std::to_string(n);
        lines += "line " + number + "\t|\r\n";
        longLines += std::string(23 + n % 7, char('a' + n % 26)) + "\r\n";
        utf8Lines += "Gr\xc3\xbc\xc3\x9f " + number + " \xe6\x97\xa5\r\n";
        bareLineFeeds += number + "\n";
        shrinking += std::string(19 - n / 9, char('A' + n % 26)) + "\r\n";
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

// Erasing the left half of a wide character leaves its right half: a full repaint (after
// the host continued, or a new size under the menu) draws it as a blank and ends.
TEST(ScreenModel, ARightHalfWhoseLeftWasErasedRepaintsAsABlank) {
    ScreenModel screen(5, 8, nullptr);
    screen.childOutput("\xe6\x97\xa5\x1b[1;1H\x1b[1X");
    screen.forgetTerminal();
    const std::string update = screen.terminalUpdate();
    EXPECT_NE(update.find("\x1b[1;2H\x1b[0m "), std::string::npos) << update;
    EXPECT_EQ(screen.ownText(0, 1), "");
}

TEST(ScreenModel, TheCursorShowsWhileTheMenuIsUpOverAProgramThatHidesIt) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("\x1b[?25l");  // as vim or less do
    screen.writeCell(0, 0, Cell{'M', 0x1F});
    EXPECT_NE(screen.terminalUpdate().find("\x1b[?25h"), std::string::npos);
    screen.clearOverlay();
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

// With the menu up, the terminal changes its rows around the menu's cursor, not the
// child's: every cell is sent again, the system's cells that still fit over the child's.
// The child's cells the menu covered come back when it goes.
TEST(ScreenModel, AResizeWithTheMenuUpSendsEveryCellAgain) {
    ScreenModel screen(25, 80, nullptr);
    screen.childOutput("kept text");
    screen.writeCell(0, 20, Cell{'M', 0x1F});
    screen.writeCell(0, 70, Cell{'X', 0x1F});
    screen.setSystemCursor(ScreenModel::Position{0, 21});
    screen.terminalUpdate();
    screen.resize(20, 60);
    EXPECT_FALSE(screen.overlayEmpty());
    EXPECT_EQ(screen.readCell(0, 20).character, 'M');
    const std::string update = screen.terminalUpdate();
    EXPECT_NE(update.find("kept text"), std::string::npos) << update;
    EXPECT_NE(update.find('M'), std::string::npos) << update;
    EXPECT_EQ(update.find("mX"), std::string::npos) << update;
    screen.clearOverlay();
    screen.setSystemCursor(std::nullopt);
    EXPECT_NE(screen.terminalUpdate().find("\x1b[1;1H\x1b[M\x1b[L\x1b[0mkept text"), std::string::npos);
}

}  // namespace
}  // namespace host
