// The plain text the screen model draws itself, in libvterm's place: whatever the child
// writes, the model ends with the same cells, cursor and wraps as when libvterm draws
// every character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/terminal/screen/screen_model.h"

namespace host {
namespace {

// Each row is framed by bars, so blanks at either end of a row and rows left empty stay visible in
// a failure message.
std::string screenOf(const ScreenModel& model) {
    std::string text;
    for (int row = 0; row < model.rows(); ++row) text += "|" + model.rowText(row) + "|\n";
    return text;
}

// Everything a repaint and the system read: the characters, their colours and what the
// terminal would be sent for them (the full style, erased cells, wraps, the cursor).
void expectSameScreens(ScreenModel& own, ScreenModel& libvterm) {
    // The cursor is checked first, then the cells, then the bytes. An ASSERT returns from this
    // function only, so a failing seed reports its first difference and the caller's loop goes on
    // to the next seed.
    ASSERT_EQ(own.childCursor().row, libvterm.childCursor().row) << "own:\n" << screenOf(own) << "libvterm:\n" << screenOf(libvterm);
    ASSERT_EQ(own.childCursor().column, libvterm.childCursor().column) << "own:\n" << screenOf(own) << "libvterm:\n" << screenOf(libvterm);
    for (int row = 0; row < own.rows(); ++row)
        for (int column = 0; column < own.columns(); ++column) {
            ASSERT_EQ(own.ownText(row, column), libvterm.ownText(row, column))
                << "row " << row << ", column " << column << "\nown:\n" << screenOf(own) << "libvterm:\n" << screenOf(libvterm);
            ASSERT_EQ(own.readCell(row, column).attribute, libvterm.readCell(row, column).attribute)
                << "row " << row << ", column " << column;
        }
    // Once both models have forgotten what the terminal shows, the next update is a full repaint.
    // Equal strings then mean equal styles, wraps and erased cells over the whole screen, which
    // the characters and colour attributes above can't tell.
    own.forgetTerminal();
    libvterm.forgetTerminal();
    ASSERT_EQ(own.terminalUpdate(), libvterm.terminalUpdate()) << "own:\n" << screenOf(own) << "libvterm:\n" << screenOf(libvterm);
    ASSERT_EQ(own.leavingBytes(), libvterm.leavingBytes());
}

// The child's output in random pieces, to both models alike.
void expectSameAfter(const std::string& output, int rows, int columns, unsigned seed) {
    ScreenModel own(rows, columns, nullptr), libvterm(rows, columns, nullptr);
    // This switch is the one difference between the two models, so it has to come before the first
    // byte of output.
    libvterm.drawAllTextThroughLibvterm();
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < output.size();) {
        // A piece is 1 to 300 bytes, cut to what is left, so the loop moves on at each turn. Cuts
        // may fall inside an escape sequence or a UTF-8 character, and both models get the same
        // cuts.
        const std::size_t piece = std::min<std::size_t>(output.size() - at, 1 + random() % 300);
        own.childOutput(std::string_view(output).substr(at, piece));
        libvterm.childOutput(std::string_view(output).substr(at, piece));
        at += piece;
    }
    expectSameScreens(own, libvterm);
}

TEST(PlainText, RandomBytesEndAsLibvtermDrawsThem) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string output(20000, '\0');
        for (char& byte : output) byte = static_cast<char>(random());
        // The size varies with the seed, from 10 to 12 rows and 20 to 24 columns: seed 7 gives 11
        // by 22. The same seed also fixes the cuts, so the traced seed is enough to repeat a
        // failure.
        expectSameAfter(output, 10 + seed % 3, 20 + seed % 5, seed);
    }
}

// What a terminal program writes, in random order: text near the edges, combining and wide
// characters, controls, the modes and sets that change how text is drawn, resets.
TEST(PlainText, TerminalOutputEndsAsLibvtermDrawsIt) {
    // Literals such as "\x1b" "c" are split because a hex escape would take the "c" as another
    // digit. The unfinished sequences are there to run into whatever word comes next: "\x1b[1"
    // before the alphabet takes its "a" as the final byte.
    const std::vector<std::string> words = {
        "word ", "x", "\xc3\xa9", "e\xcc\x81", "\xcc\x81", "\xe6\x97\xa5", "\xef\xbf\xbd", "\xff", "\xc3",
        "\xc3\r\xa9", "\xe2\x82", "\xcb\xbf", "\xc2\xa0", "\r", "\n", "\r\n", "\b", "\b\b\b", "\t", "\a", "\x0e",
        "\x0f", "\x00", "\x7f", "\x18", "\x1a", "\x1b[H", "\x1b[5;18H", "\x1b[19G", "\x1b[20G", "\x1b[18G",
        "\x1b[K", "\x1b[2J", "\x1b[4h", "\x1b[4l", "\x1b[4;20h", "\x1b[?7l", "\x1b[?7h", "\x1b[?69h\x1b[3;12s",
        "\x1b[?69l", "\x1b[?6h", "\x1b[?6l", "\x1b[2;6r", "\x1b[r", "\x1b#6", "\x1b#3", "\x1bN", "\x1bO",
        "\x1b" "c", "\x1b(0", "\x1b(A", "\x1b(B", "\x1b[1;31m", "\x1b[0m", "\x1b[44m", "\x1b]8;;http://a\x1b\\",
        "\x1b]8;;\x1b\\", "\x1b[3b", "\x1b[?1049h", "\x1b[?1049l", "\x1b" "7", "\x1b" "8", "\x1b[3@", "\x1b[2P",
        "\x1b[2X", "\x1b[A", "\x1b[B", "\x1b[3C", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b]0;title\a", "\x1bP1$r\x1b\\",
        "\x1b[", "\x1b[1", "\x1b$[", "abcdefghijklmnopqrstuvwxyz", "0123456789", "\x1b[20;1H",
    };
    // The cursor moves in the words aim at the edge of 20 columns. The 3-column and 1-column
    // screens make nearly all text wrap, and a wide character can't fit in a single column at all.
    const struct {
        int rows, columns;
    } sizes[] = {{10, 20}, {6, 3}, {24, 80}, {4, 1}};
    for (const auto size : sizes)
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::string output;
            for (int i = 0; i < 600; ++i) {
                const std::string& word = words[random() % words.size()];
                // The "\x00" word is empty here, since a string made from a literal ends at its
                // first NUL. It is put back as one NUL byte.
                output += word.empty() ? std::string(1, '\0') : word;
            }
            expectSameAfter(output, size.rows, size.columns, seed);
        }
}

TEST(PlainText, TextTheChildWritesEndsAsLibvtermDrawsIt) {
    std::string lines;
    for (int n = 0; n < 200; ++n) lines += "line " + std::to_string(n) + std::string(std::size_t(n % 37), '=') + "\r\n";
    const struct {
        const char* name;
        std::string output;
    } cases[] = {
        {"lines that wrap and scroll", lines},
        {"a prompt edited in place", "$ ls -l\b\b\b\b\b    \b\b\b\bcd /tmp\r$ cd /tmp"},
        {"an accent after its letter, and after a move", "cafe\xcc\x81 e\rx\xcc\x81\x1b[5Gy\xcc\x81"},
        {"a wide character at the edge", std::string(18, 'a') + "\xe6\x97\xa5" + "b"},
        {"text up to the edge without autowrap", "\x1b[?7l" + std::string(50, 'z') + "\r\nnext"},
        {"insert mode", "0123456789\r\x1b[4hab\x1b[4lcd"},
        {"the line drawing set", "\x1b(0lqqk\x0e" "abc\x0f" "xyz\x1b(B"},
        {"a double-width line", "\x1b#6wide line text here\r\n\x1b#5narrow"},
        {"a reset between", "before\x1b" "cafter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are written for 20 columns: 18 letters leave just the two cells the wide
        // character needs, so the "b" after it goes to the next row.
        expectSameAfter(c.output, 8, 20, 7);
    }
}

}  // namespace
}  // namespace host
