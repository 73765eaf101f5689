/*
 * Keeps a reading position between calls and turns each review action into the text to speak for
 * the place it reaches. Every call of act brings the stored position back inside the snapshot it
 * is given, then moves by row, word or character and speaks from the new place. The word moves
 * search on a copy of the position and store it only when a word is found, so reaching "top" or
 * "bottom" leaves the position alone.
 */
#include "host/terminal/listening/review_cursor.h"

#include <algorithm>

namespace host {

namespace {

bool blankAt(const ScreenText& screen, ReviewCursor::Position at) {
    return isBlankCell(screen.cell(at.row, at.column));
}

int rowCount(const ScreenText& screen) { return static_cast<int>(screen.rows.size()); }

// The start of the word that holds `at` (a wide character's right half belongs to it).
int wordStart(const ScreenText& screen, ReviewCursor::Position at) {
    // The empty right half of a wide character does not count as blank, so the walk left passes
    // through it and a word of wide characters stays whole.
    int column = at.column;
    while (column > 0 && !isBlankCell(screen.cell(at.row, column - 1))) --column;
    return column;
}

// The cell of `at` itself, or the wide character whose right half it is.
int characterStart(const ScreenText& screen, ReviewCursor::Position at) {
    int column = at.column;
    while (column > 0 && screen.cell(at.row, column).empty()) --column;
    return column;
}

}  // namespace

std::string ReviewCursor::act(ReviewAction action, const ScreenText& screen, Position cursor) {
    const int rows = rowCount(screen);
    // The inner max keeps the upper bound at 0 when the screen has no rows or columns, as
    // std::clamp needs a low bound no greater than the high one.
    at_.row = std::clamp(at_.row, 0, std::max(rows - 1, 0));
    at_.column = std::clamp(at_.column, 0, std::max(screen.columns - 1, 0));
    const auto row = [&] { return spokenRow(screen.rows.empty() ? ScreenRow{} : screen.rows[static_cast<std::size_t>(at_.row)]); };
    const auto character = [&] { return spokenCell(screen.cell(at_.row, at_.column)); };
    switch (action) {
        case ReviewAction::previousRow:
            if (at_.row == 0) return "top";
            --at_.row;
            return row();
        case ReviewAction::row:
            return row();
        case ReviewAction::nextRow:
            if (at_.row + 1 >= rows) return "bottom";
            ++at_.row;
            return row();
        case ReviewAction::previousWord:
            return previousWord(screen);
        case ReviewAction::word:
            return blankAt(screen, at_) ? "blank" : wordAt(screen, at_);
        case ReviewAction::nextWord:
            return nextWord(screen);
        case ReviewAction::previousCharacter:
            // Stepping to the character's own start first makes the next step land in its
            // neighbour: with a wide character in columns 4 and 5, position 5 becomes 4, and the
            // search goes on from 3.
            at_.column = characterStart(screen, at_);
            if (at_.column == 0) return "left";
            at_.column = characterStart(screen, {at_.row, at_.column - 1});
            return character();
        case ReviewAction::character:
            at_.column = characterStart(screen, at_);
            return character();
        case ReviewAction::nextCharacter: {
            int column = at_.column + 1;
            while (column < screen.columns && screen.cell(at_.row, column).empty()) ++column;
            if (column >= screen.columns) return "right";
            at_.column = column;
            return character();
        }
        case ReviewAction::toCursor:
            at_ = cursor;
            return row();
        case ReviewAction::spell:
            at_.column = characterStart(screen, at_);
            return spelledCell(screen.cell(at_.row, at_.column));
    }
    return "";
}

std::string ReviewCursor::wordAt(const ScreenText& screen, Position at) const {
    const int start = wordStart(screen, at);
    int end = at.column;
    while (end < screen.columns && !isBlankCell(screen.cell(at.row, end))) ++end;
    return spokenStretch(screen.rows[static_cast<std::size_t>(at.row)], start, end);
}

// The next word's start, on this row or a row below.
std::string ReviewCursor::nextWord(const ScreenText& screen) {
    Position at = at_;
    while (at.column < screen.columns && !blankAt(screen, at)) ++at.column;  // this word's end
    for (;;) {
        while (at.column < screen.columns && blankAt(screen, at)) ++at.column;
        if (at.column < screen.columns) break;
        if (at.row + 1 >= rowCount(screen)) return "bottom";
        // Column 0 of the next row may already hold a word, so a row's end separates words even
        // without a blank.
        at = {at.row + 1, 0};
    }
    at_ = at;
    return wordAt(screen, at_);
}

// The start of the word before this one, on this row or a row above.
std::string ReviewCursor::previousWord(const ScreenText& screen) {
    // Starts one cell left of the current word, or of the current blank. In "ls  foo" from column
    // 5, the word starts at 4, the search begins at 3, skips the blanks to 1, and wordStart then
    // gives 0.
    Position at{at_.row, (blankAt(screen, at_) ? at_.column : wordStart(screen, at_)) - 1};
    for (;;) {
        while (at.column >= 0 && blankAt(screen, at)) --at.column;
        if (at.column >= 0) break;
        if (at.row == 0) return "top";
        at = {at.row - 1, screen.columns - 1};
    }
    at.column = wordStart(screen, at);
    at_ = at;
    return wordAt(screen, at_);
}

}  // namespace host
