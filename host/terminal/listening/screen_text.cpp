/*
 * Copies the screen model into rows of UTF-8 cells and turns cells, stretches and rows into spoken
 * text. Two kinds of cell without a visible character are kept apart throughout: a blank, and the
 * empty string that marks the right half of a wide character. Row and word speech goes through
 * spokenStretch, which treats frame characters as blanks, while a single cell is spoken as it
 * stands or by its name.
 */
#include "host/terminal/listening/screen_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace host {

namespace {

// cell returns a reference, so the blank for places outside the screen has to outlive the call.
const std::string blankCell = " ";

// The signs of ASCII by the names a listener knows them by.
constexpr std::pair<char, const char*> signNames[] = {
    {'!', "exclamation mark"}, {'"', "quote"},        {'#', "number sign"},  {'$', "dollar"},
    {'%', "percent"},          {'&', "ampersand"},    {'\'', "apostrophe"},  {'(', "left parenthesis"},
    {')', "right parenthesis"}, {'*', "star"},        {'+', "plus"},         {',', "comma"},
    {'-', "dash"},             {'.', "dot"},          {'/', "slash"},        {':', "colon"},
    {';', "semicolon"},        {'<', "less than"},    {'=', "equals"},       {'>', "greater than"},
    {'?', "question mark"},    {'@', "at"},           {'[', "left bracket"}, {'\\', "backslash"},
    {']', "right bracket"},    {'^', "caret"},        {'_', "underscore"},   {'`', "grave"},
    {'{', "left brace"},       {'|', "bar"},          {'}', "right brace"},  {'~', "tilde"},
};

}  // namespace

const std::string& ScreenText::cell(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows.size())) return blankCell;
    const ScreenRow& cells = rows[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int>(cells.size())) return blankCell;
    return cells[static_cast<std::size_t>(column)];
}

int ScreenText::width(int row) const {
    if (row < 0 || row >= static_cast<int>(rows.size())) return 0;
    const ScreenRow& cells = rows[static_cast<std::size_t>(row)];
    // Trims from the right only: "a", " ", "b", " " gives 3. A wide character's empty right half
    // is not blank, so it counts towards the width.
    int width = static_cast<int>(cells.size());
    while (width > 0 && isBlankCell(cells[static_cast<std::size_t>(width - 1)])) --width;
    return width;
}

bool ScreenText::rowBlank(int row) const { return width(row) == 0; }

ScreenRow readScreenRow(const ScreenModel& screen, int row) {
    ScreenRow cells;
    cells.reserve(static_cast<std::size_t>(screen.columns()));
    for (int column = 0; column < screen.columns(); ++column) cells.push_back(screen.ownText(row, column));
    return cells;
}

ScreenText readScreenText(const ScreenModel& screen) {
    ScreenText text;
    text.columns = screen.columns();
    text.rows.reserve(static_cast<std::size_t>(screen.rows()));
    for (int row = 0; row < screen.rows(); ++row) text.rows.push_back(readScreenRow(screen, row));
    return text;
}

bool isBlankCell(const std::string& cell) {
    if (cell.empty()) return false;  // the right half of a wide character
    // The cast matters where char is signed: the bytes of a non-ASCII character would otherwise be
    // negative and pass for blanks.
    for (const char byte : cell)
        if (static_cast<uint8_t>(byte) > 0x20) return false;
    return true;
}

// Box-drawing, block and shade characters frame what is said; they are no words.
bool isFrameCell(const std::string& cell) {
    // U+2500 to U+259F: E2 94 80 to E2 96 9F in UTF-8.
    if (cell.size() != 3 || static_cast<uint8_t>(cell[0]) != 0xE2) return false;
    const auto second = static_cast<uint8_t>(cell[1]), third = static_cast<uint8_t>(cell[2]);
    // Lead bytes 94 and 95 cover U+2500 to U+257F whole; 96 runs on past the block, so E2 96 A0,
    // which is U+25A0, is no frame character.
    return second == 0x94 || second == 0x95 || (second == 0x96 && third <= 0x9F);
}

std::string spokenStretch(const ScreenRow& row, int from, int to) {
    std::string spoken;
    bool blankPending = false;
    for (int column = std::max(from, 0); column < to && column < static_cast<int>(row.size()); ++column) {
        const std::string& cell = row[static_cast<std::size_t>(column)];
        if (isBlankCell(cell) || isFrameCell(cell)) {
            // A gap is only noted here and written when another character follows, which drops
            // blanks at both ends: "│ a  b │" becomes "a b".
            blankPending = !spoken.empty();
            continue;
        }
        if (blankPending) spoken += ' ';
        blankPending = false;
        spoken += cell;
    }
    return spoken;
}

std::string spokenRow(const ScreenRow& row) {
    std::string spoken = spokenStretch(row, 0, static_cast<int>(row.size()));
    // A row holding nothing but frame characters also comes out empty and is spoken as "blank".
    return spoken.empty() ? "blank" : spoken;
}

std::string spokenCell(const std::string& cell) { return isBlankCell(cell) || cell.empty() ? "blank" : cell; }

std::string spelledCell(const std::string& cell) {
    if (isBlankCell(cell) || cell.empty()) return "blank";
    // One byte means ASCII; a longer cell such as "é" is returned unchanged. "A" gives "capital
    // A", "?" its name, and "a" or "7", being in neither case, falls through to itself.
    if (cell.size() == 1) {
        const char c = cell[0];
        if (c >= 'A' && c <= 'Z') return "capital " + cell;
        for (const auto& [sign, name] : signNames)
            if (sign == c) return name;
    }
    return cell;
}

}  // namespace host
