// What the child added to its screen, against the screen last spoken: the lines heard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/listening/new_text.h"
#include "host/terminal/text/codepage.h"

namespace host {
namespace {

constexpr int columns = 20;

// Rows of ASCII or UTF-8 text, a cell to a character, blank to the right.
ScreenText screenOf(const std::vector<std::string>& rows) {
    ScreenText text;
    text.columns = columns;
    for (const std::string& row : rows) {
        ScreenRow cells;
        for (std::size_t at = 0; at < row.size();) {
            const auto character = firstUtf8Character(std::string_view(row).substr(at));
            const std::size_t length = character ? character->length : 1;
            cells.push_back(row.substr(at, length));
            at += length;
        }
        cells.resize(columns, " ");
        text.rows.push_back(cells);
    }
    return text;
}

TEST(NewText, WhatCameInIsHeardAndWhatStayedIsNot) {
    const struct {
        const char* name;
        std::vector<std::string> before, now;
        std::vector<TypedText> typed;
        std::vector<std::string> heard;
    } cases[] = {
        {"output below the command, and the new prompt",
         {"$ ls", "", "", ""}, {"$ ls", "alpha  beta", "$", ""}, {}, {"alpha beta", "$"}},
        {"a full-screen program drawing the same again", {"top", "middle", "end"}, {"top", "middle", "end"}, {}, {}},
        {"the screen scrolled by two: only the rows that came in",
         {"one", "two", "three", "$ ls"}, {"three", "$ ls", "alpha", "$"}, {}, {"alpha", "$"}},
        {"readline rewrote its line: the words that changed",
         {"$ cat notes.txt", "", ""}, {"$ cat notes.old", "", ""}, {}, {"notes.old"}},
        {"history brought back a longer line", {"$ ls", ""}, {"$ echo hi there", ""}, {}, {"echo hi there"}},
        {"a character inserted in the middle says its word",
         {"$ abcd", ""}, {"$ abXcd", ""}, {}, {"abXcd"}},
        {"the echo of what was typed is not heard again",
         {"$ ab", ""}, {"$ abXY", ""}, {TypedText{0, 4, "XY"}}, {}},
        {"typed in the middle of the line", {"$ abcd", ""}, {"$ abXcd", ""}, {TypedText{0, 4, "X"}}, {}},
        {"the prompt that came before the typing is heard, the typing not",
         {"$ ls", "", ""}, {"$ ls", "$ echo hi", ""}, {TypedText{1, 2, "echo hi"}}, {"$"}},
        {"the same letters elsewhere are output, and heard",
         {"$ ab", "", ""}, {"$ abXY", "XY", ""}, {TypedText{0, 4, "XY"}}, {"XY"}},
        {"a command that holds its own output: the output is heard",
         {"$ ", "", "", ""}, {"$ printf 'one'", "one", "$", ""}, {TypedText{0, 2, "printf 'one'"}}, {"one", "$"}},
        {"the echo seen on the screen before is still known when the screen scrolled",
         {"a", "b", "$ "}, {"b", "$ echo x", "x"}, {TypedText{2, 2, "echo x"}}, {"x"}},
        {"only taken away: nothing", {"$ abcdef", ""}, {"$ abc", ""}, {}, {}},
        {"cleared: nothing", {"one", "two"}, {"", ""}, {}, {}},
        {"nothing lines up: every row, whole, one screenful at most",
         {"$ seq 1 100000", "", ""}, {"99998", "99999", "100000"}, {}, {"99998", "99999", "100000"}},
        {"frame characters are no words", {"", ""}, {"║ Name ─── Size ║", ""}, {}, {"Name Size"}},
        {"the first time, the whole screen", {}, {"hello", "", "$"}, {}, {"hello", "$"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newText(screenOf(c.before), screenOf(c.now), c.typed), c.heard) << c.name;
}

TEST(NewText, ScrollIsFoundWhereMostRowsLineUp) {
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"a", "b", "c", "d"})), 0);
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"c", "d", "e", "f"})), 2);
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c", "d"}), screenOf({"w", "x", "y", "z"})), 4);
    // A screen of another size (the terminal was resized) lines up all the same.
    EXPECT_EQ(scrollBetween(screenOf({"a", "b", "c"}), screenOf({"b", "c", "d", "e"})), 1);
}

}  // namespace
}  // namespace host
