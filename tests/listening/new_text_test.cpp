// What the child added to its screen, against the screen last spoken: the lines heard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/listening/new_text.h"
#include "host/terminal/text/codepage.h"

namespace host {
namespace {

// Each case builds two small screens from plain strings, hands them to newText with the cursor's
// row and the text typed since, and compares the lines it returns with those expected. A second
// test checks scrollBetween alone: the number of rows by which the old screen has moved up to
// become the new one. No state passes from one case to the next, so their order is free. A row
// longer than this width would be cut, so case rows must fit in 20 cells.
constexpr int columns = 20;

// Rows of ASCII or UTF-8 text, a cell to a character, blank to the right.
ScreenText screenOf(const std::vector<std::string>& rows) {
    ScreenText text;
    text.columns = columns;
    for (const std::string& row : rows) {
        ScreenRow cells;
        for (std::size_t at = 0; at < row.size();) {
            // A character takes one cell however many bytes it has: "║" is three bytes in UTF-8,
            // so `at` moves on by 3 while the row grows by one cell. Where no character is
            // decoded, a single byte becomes the cell and the loop still moves forward.
            const auto character = firstUtf8Character(std::string_view(row).substr(at));
            const std::size_t length = character ? character->length : 1;
            cells.push_back(row.substr(at, length));
            at += length;
        }
        // Pads with blanks, so "" gives a row of 20 blank cells. An empty list of rows is
        // something else: a screen with no rows, which the first-time case uses as its `before`.
        cells.resize(columns, " ");
        text.rows.push_back(cells);
    }
    return text;
}

TEST(NewText, WhatCameInIsHeardAndWhatStayedIsNot) {
    const struct {
        const char* name;
        std::vector<std::string> before, now;
        // Counted from 0, on the new screen: in the first case row 2 holds the new "$".
        int cursorRow;
        // Row, column and text, both counted from 0 on the screen before: {4, 2, "echo x"} starts
        // after the "$" of old row 4, which a scroll of two puts on row 2. The position need not
        // match exactly, as the typed-ahead case gives column 4 for an echo that begins at column
        // 2.
        std::vector<TypedText> typed;
        // In screen order, with runs of blanks reduced to one: "alpha  beta" is heard as "alpha
        // beta". An empty list means silence.
        std::vector<std::string> heard;
    } cases[] = {
        {"output below the command, and the new prompt",
         {"$ ls", "", "", ""}, {"$ ls", "alpha  beta", "$", ""}, 2, {}, {"alpha beta", "$"}},
        {"a full-screen program drawing the same again", {"top", "middle", "end"}, {"top", "middle", "end"}, 1, {}, {}},
        {"the screen scrolled by two: only the rows that came in",
         {"one", "two", "three", "$ ls"}, {"three", "$ ls", "alpha", "$"}, 3, {}, {"alpha", "$"}},
        {"readline rewrote its line: the words that changed",
         {"$ cat notes.txt", "", ""}, {"$ cat notes.old", "", ""}, 0, {}, {"notes.old"}},
        {"history brought back a longer line", {"$ ls", ""}, {"$ echo hi there", ""}, 0, {}, {"echo hi there"}},
        {"a character inserted in the middle says its word", {"$ abcd", ""}, {"$ abXcd", ""}, 0, {}, {"abXcd"}},
        {"a pager's next page: the rows away from the cursor whole",
         {"entry 8", "entry 9", ":"}, {"entry 16", "entry 17", ":"}, 2, {}, {"entry 16", "entry 17"}},
        {"an editor scrolled by a row: its status row stayed where it was",
         {"entry 8", "entry 9", "lines.txt 1%"}, {"entry 9", "entry 10", "lines.txt 1%"}, 1, {}, {"entry 10"}},
        {"and back up a row",
         {"entry 9", "entry 10", "entry 11", "lines.txt"}, {"entry 8", "entry 9", "entry 10", "lines.txt"}, 0, {},
         {"entry 8"}},
        {"a pager's prompt with the cursor on it is heard again",
         {"entry 8", "entry 9", ":"}, {"entry 9", "entry 10", ":"}, 2, {}, {"entry 10", ":"}},
        {"so is the shell's prompt on the last row after output",
         {"a", "b", "c", "one", "$"}, {"c", "one", "$ echo x", "x", "$"}, 4, {TypedText{4, 2, "echo x"}}, {"x", "$"}},
        {"the echo of what was typed is not heard again",
         {"$ ab", ""}, {"$ abXY", ""}, 0, {TypedText{0, 4, "XY"}}, {}},
        {"typed ahead of the child's answer: the cursor was not yet where the echo came",
         {"$ ab", ""}, {"$ echo end", ""}, 0, {TypedText{0, 4, "echo end"}}, {}},
        {"typed in the middle of the line", {"$ abcd", ""}, {"$ abXcd", ""}, 0, {TypedText{0, 4, "X"}}, {}},
        {"the prompt that came before the typing is heard, the typing not",
         {"$ ls", "", ""}, {"$ ls", "$ echo hi", ""}, 1, {TypedText{1, 2, "echo hi"}}, {"$"}},
        {"the same letters elsewhere are output, and heard",
         {"$ ab", "", ""}, {"$ abXY", "XY", ""}, 0, {TypedText{0, 4, "XY"}}, {"XY"}},
        {"a command that holds its own output: the output is heard",
         {"$ ", "", "", ""}, {"$ printf 'one'", "one", "$", ""}, 2, {TypedText{0, 2, "printf 'one'"}}, {"one", "$"}},
        {"the echo is still known when the screen scrolled after it",
         {"a", "b", "c", "$ "}, {"c", "$ echo x", "x", "$"}, 3, {TypedText{3, 2, "echo x"}}, {"x", "$"}},
        {"an editor's command line shows what was typed in its text",
         {"row one", "row two", "lines.txt 2L"}, {"row one", "row two", ":q"}, 2,
         {TypedText{0, 0, ":"}, TypedText{2, 1, "q"}}, {}},
        {"only taken away: nothing", {"$ abcdef", ""}, {"$ abc", ""}, 0, {}, {}},
        {"cleared: nothing", {"one", "two"}, {"", ""}, 0, {}, {}},
        {"nothing lines up: every row, whole, one screenful at most",
         {"$ seq 1 100000", "", ""}, {"99998", "99999", "100000"}, 2, {}, {"99998", "99999", "100000"}},
        {"frame characters are no words", {"", ""}, {"║ Name ─── Size ║", ""}, 1, {}, {"Name Size"}},
        {"the first time, the whole screen", {}, {"hello", "", "$"}, 2, {}, {"hello", "$"}},
    };
    // One test holds all the cases, so the name is printed to tell which failed; EXPECT lets the
    // remaining ones run.
    for (const auto& c : cases)
        EXPECT_EQ(newText(screenOf(c.before), screenOf(c.now), c.cursorRow, c.typed), c.heard) << c.name;
}

TEST(NewText, ScrollIsFoundWhereMostRowsLineUp) {
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"a", "b", "c", "d"})), 0);
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"c", "d", "e", "f"})), 2);
    // With no row in common the answer is the full height, 4, and not 0: all the old rows count as
    // gone and every row as new.
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"w", "x", "y", "z"})), 4);
    // Negative when the content moved down: "a" went from row 0 to row 2, and two rows came in at
    // the top.
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"y", "z", "a", "b"})), -2);
    // A screen of another size (the terminal was resized) lines up all the same.
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c"}), screenOf({"b", "c", "d", "e"})), 1);
}

}  // namespace
}  // namespace host
