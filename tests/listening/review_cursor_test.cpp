// The review cursor walking a known screen: what each action reaches and says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/listening/review_cursor.h"

namespace host {
namespace {

// Walks a review cursor over small fixed screens and compares the words that act returns for each
// action. act also moves the cursor, so every step starts where the one before left it, and
// inserting or removing a step changes what the later ones reach. The rows built here hold one
// byte to a cell, blank to the right, which suits ASCII only.
ScreenText screenOf(const std::vector<std::string>& rows, int columns) {
    ScreenText text;
    text.columns = columns;
    for (const std::string& row : rows) {
        ScreenRow cells;
        for (const char c : row) cells.push_back(std::string(1, c));
        cells.resize(static_cast<std::size_t>(columns), " ");
        text.rows.push_back(cells);
    }
    return text;
}

using A = ReviewAction;

TEST(ReviewCursor, WalksRowsWordsAndCharactersAndSaysTheEdges) {
    const ScreenText screen = screenOf({"first row here", "", "  two words", "last"}, 16);
    ReviewCursor review;
    // Column 3 is the "w" of "two", since the row begins with two blanks; the first steps thus
    // start inside a word.
    review.start({2, 3});  // the child's cursor, on "two"
    // Stays the same throughout the walk; toCursor is the action that brings the review back to
    // it.
    const ReviewCursor::Position cursor{2, 3};
    // An edge is said without moving: after "bottom" the review is still on "last", so
    // previousWord gives "words". Moving by word skips the blank row and lands on the word's first
    // letter: from "here" at column 10, two steps left give the blank at 9 and the "w" at 8.
    const struct {
        A action;
        const char* said;
    } walk[] = {
        {A::word, "two"}, {A::character, "w"}, {A::nextCharacter, "o"}, {A::spell, "o"},
        {A::nextWord, "words"}, {A::nextWord, "last"}, {A::nextWord, "bottom"},
        {A::previousWord, "words"}, {A::previousWord, "two"}, {A::previousWord, "here"},
        {A::previousCharacter, "blank"}, {A::previousCharacter, "w"},
        {A::row, "first row here"}, {A::previousRow, "top"}, {A::nextRow, "blank"},
        {A::nextRow, "two words"}, {A::nextRow, "last"}, {A::nextRow, "bottom"},
        {A::toCursor, "two words"}, {A::character, "w"},
        {A::previousCharacter, "t"}, {A::previousCharacter, "blank"}, {A::previousCharacter, "blank"},
        {A::previousCharacter, "left"}, {A::nextWord, "two"}, {A::word, "two"},
    };
    for (const auto& step : walk) {
        // Taken before act moves the review, so that a failure shows where the step began.
        const ReviewCursor::Position was = review.position();
        EXPECT_EQ(review.act(step.action, screen, cursor), step.said)
            << "action " << int(step.action) << " from row " << was.row << ", column " << was.column;
    }
}

TEST(ReviewCursor, SpellsCapitalsAndSignsByName) {
    const ScreenText screen = screenOf({"A$ q", ""}, 6);
    ReviewCursor review;
    review.start({0, 0});
    const ReviewCursor::Position cursor{0, 0};
    EXPECT_EQ(review.act(A::spell, screen, cursor), "capital A");
    review.act(A::nextCharacter, screen, cursor);
    EXPECT_EQ(review.act(A::spell, screen, cursor), "dollar");
    review.act(A::nextCharacter, screen, cursor);
    EXPECT_EQ(review.act(A::spell, screen, cursor), "blank");
    review.act(A::nextCharacter, screen, cursor);
    EXPECT_EQ(review.act(A::spell, screen, cursor), "q");
    // The last column: no further right.
    review.act(A::nextCharacter, screen, cursor);
    // From "q" in column 3 these two steps reach column 5, the last of six.
    review.act(A::nextCharacter, screen, cursor);
    EXPECT_EQ(review.act(A::nextCharacter, screen, cursor), "right");
}

TEST(ReviewCursor, AWideCharacterIsOneStep) {
    ScreenText screen = screenOf({"", ""}, 6);
    // Written by hand because screenOf would split "中" into its bytes. The wide character fills
    // two cells, the second an empty string, so the step to "b" goes from column 1 to column 3.
    screen.rows[0] = {"a", "中", "", "b", " ", " "};
    ReviewCursor review;
    review.start({0, 0});
    const ReviewCursor::Position cursor{0, 0};
    EXPECT_EQ(review.act(A::nextCharacter, screen, cursor), "中");
    EXPECT_EQ(review.act(A::nextCharacter, screen, cursor), "b");
    EXPECT_EQ(review.act(A::previousCharacter, screen, cursor), "中");
    EXPECT_EQ(review.act(A::word, screen, cursor), "a中b");
}

}  // namespace
}  // namespace host
