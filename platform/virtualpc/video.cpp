// The video adapter of the virtual PC and its int 10h services.
#include "platform/virtualpc/video.h"

#include <algorithm>

#include "platform/virtualpc/machine.h"

namespace vpc {

namespace {

// A fixed row length keeps a cell's index the same in 40- and 80-column modes, so a mode set that
// keeps the screen needs no rearranging. In 40-column modes cells 40-79 of a row exist but are not
// shown.
constexpr int stride = 80;  // cells kept per row, whatever the mode shows
constexpr uint8_t blank = 0x20;
constexpr uint8_t normalAttribute = 0x07;
// What a VGA BIOS (DOSBox's, SeaVGABIOS) sets at a mode set: lines 6-7 in every text
// mode, mode 7 included (the MDA's own BIOS set 0B0Ch there).
constexpr uint16_t monochromeCursor = 0x0607;
constexpr uint16_t colourCursor = 0x0607;
constexpr uint8_t monochromeMode = 7;

// Columns of each mode 0-7, and whether it draws pixels rather than cells.
struct ModeInfo {
    uint8_t columns;
    bool graphics;
};
// Indexed by the mode number, so the order of the entries matters.
constexpr ModeInfo modes[] = {
    {40, false}, {40, false}, {80, false}, {80, false},  // 0-3: text
    {40, true},  {40, true},  {80, true},                // 4-6: CGA graphics
    {80, false},                                         // 7: monochrome text
};
// Taken from the table, so setMode's range check follows it and mode_ is a valid index into it.
constexpr uint8_t modeCount = sizeof modes / sizeof modes[0];

// The codes that the teletype obeys instead of drawing. Function 09h stores the same bytes as
// ordinary characters.
enum : uint8_t { bell = 0x07, backspace = 0x08, lineFeed = 0x0A, carriageReturn = 0x0D };


// The vector of cursors is indexed without a check of its own, so a page number from a caller has
// to pass here first. The second argument only names the function in the message.
void checkPage(uint8_t page, const char* what) {
    if (page >= Video::pages)
        throw Fault(std::string("int 10h ") + what + ": page " + std::to_string(page) +
                    " does not exist (0-7)");
}

}  // namespace

// The vectors get their full size before setMode fills them: 8 pages of 25 rows of 80 cells make
// 16000 cells.
Video::Video() : cells_(pages * rows * stride), cursors_(pages) { setMode(3); }

// Splits the request into the mode and the keep-screen bit: 83h gives mode 3 with the cells left
// alone. An unknown mode throws before any member changes, so the previous mode stays in force.
void Video::setMode(uint8_t modeAsked) {
    const bool keepScreen = (modeAsked & keepScreenBit) != 0;
    const auto mode = static_cast<uint8_t>(modeAsked & ~keepScreenBit);
    if (mode >= modeCount) throw Fault("int 10h 00h: video mode " + std::to_string(mode) + " is not modelled");
    mode_ = mode;
    screenKept_ = keepScreen;
    if (!keepScreen) std::fill(cells_.begin(), cells_.end(), Cell{blank, normalAttribute});
    // The cursors of all pages go home even when the screen is kept.
    std::fill(cursors_.begin(), cursors_.end(), CursorState{0, 0, 0, 0});
    activePage_ = 0;
    cursorShape_ = mode == monochromeMode ? monochromeCursor : colourCursor;
}

uint8_t Video::columns() const { return modes[mode_].columns; }
bool Video::isGraphicsMode() const { return modes[mode_].graphics; }

void Video::setActivePage(uint8_t page) {
    checkPage(page, "05h");
    activePage_ = page;
}

// Column is checked against the 80 stored cells, not against the width of the mode, so column 60
// can be read in a 40-column mode.
Cell Video::cell(uint8_t page, uint8_t row, uint8_t column) const {
    if (page >= pages || row >= rows || column >= stride)
        throw Fault("video: cell " + std::to_string(row) + "," + std::to_string(column) +
                    " of page " + std::to_string(page) + " is off the screen");
    // Pages follow each other, and rows within a page: page 1, row 2, column 5 is (1 * 25 + 2) *
    // 80 + 5 = 2165.
    return cells_[(page * rows + row) * stride + column];
}

void Video::setCell(uint8_t page, uint8_t row, uint8_t column, Cell value) {
    if (page >= pages || row >= rows || column >= stride)
        throw Fault("video: cell " + std::to_string(row) + "," + std::to_string(column) +
                    " of page " + std::to_string(page) + " is off the screen");
    cells_[(page * rows + row) * stride + column] = value;
}

// Text does not wrap to the next row. Three characters from column 78 fill 78 and 79, then setCell
// throws on column 80 with the first two already written.
void Video::putText(uint8_t page, uint8_t row, uint8_t column, const std::string& text,
                    uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i)
        setCell(page, row, static_cast<uint8_t>(column + i),
                Cell{static_cast<uint8_t>(text[i]), attribute});
}

// The position belongs to the page, but the shape comes from the single cursorShape_ that the
// pages share.
CursorState Video::cursor(uint8_t page) const {
    checkPage(page, "03h");
    const CursorState& at = cursors_[page];
    return CursorState{at.row, at.column, highByte(cursorShape_), lowByte(cursorShape_)};
}

// Only the page is checked. A row or column beyond the screen is stored as given, and function 08h
// answers such a position with a blank cell.
void Video::setCursor(uint8_t page, uint8_t row, uint8_t column) {
    checkPage(page, "02h");
    cursors_[page].row = row;
    cursors_[page].column = column;
}

// Counts calls since the last clearLog; those made while logging was off are not included.
std::size_t Video::callCount(uint8_t function) const {
    return static_cast<std::size_t>(std::count_if(
        log_.begin(), log_.end(), [function](const VideoCall& call) { return call.function == function; }));
}

// Stops at the width of the current mode, so a 40-column mode yields 40 bytes although 80 are
// stored.
std::string Video::rowBytes(uint8_t page, uint8_t row) const {
    std::string bytes;
    for (uint8_t column = 0; column < columns(); ++column)
        bytes += static_cast<char>(cell(page, row, column).character);
    return bytes;
}

std::string Video::rowText(uint8_t page, uint8_t row) const { return cp437ToUtf8(rowBytes(page, row)); }

// ---------------------------------------------------------------------------------------
// int 10h
// ---------------------------------------------------------------------------------------

namespace {

// The window of a scroll, its corners clamped to the screen.
struct Window {
    // Both corners belong to the window, which is why its height is bottom - top + 1.
    int top, left, bottom, right;
};

}  // namespace

void Video::service(Registers& regs) {
    // Logged before the dispatch, with a copy of the registers: the entry shows what was passed,
    // not the answer, and a call that ends in a Fault is logged too.
    if (logging) log_.push_back(VideoCall{regs.ah(), regs});
    switch (regs.ah()) {
        case videoFunction::setMode:
            setMode(regs.al());
            return;
        case videoFunction::cursorShape:
            cursorShape_ = regs.cx;
            return;
        case videoFunction::setCursor:
            setCursor(regs.bh(), regs.dh(), regs.dl());
            return;
        case videoFunction::getCursor: {
            checkPage(regs.bh(), "03h");
            const CursorState at = cursor(regs.bh());
            // Row in DH and column in DL, the same layout in which function 02h takes them.
            regs.dx = makeWord(at.row, at.column);
            regs.cx = cursorShape_;
            return;
        }
        case videoFunction::selectPage:
            setActivePage(regs.al());
            return;
        case videoFunction::scrollUp: {
            const int last = columns() - 1;
            // Corners past the edge are pulled in: a lower right corner of 184Fh (row 24, column
            // 79) becomes column 39 in a 40-column mode.
            const Window window{std::min<int>(regs.ch(), rows - 1), std::min<int>(regs.cl(), last),
                                std::min<int>(regs.dh(), rows - 1), std::min<int>(regs.dl(), last)};
            if (window.top > window.bottom || window.left > window.right) return;
            const int height = window.bottom - window.top + 1;
            // Zero lines, or at least as many as the window is high, blank all of it. For rows
            // 5-10 the height is 6, and with 6 lines row 5 would draw from row 11, already
            // outside.
            const int lines = regs.al() == 0 || regs.al() >= height ? height : regs.al();
            // Goes from the top down because each row is copied from one below it; the other
            // direction would overwrite rows before they were read.
            for (int row = window.top; row <= window.bottom; ++row)
                for (int column = window.left; column <= window.right; ++column) {
                    const int from = row + lines;
                    // Rows uncovered at the bottom become blanks. BH holds their attribute here,
                    // not a page; the scroll works on the active page.
                    const Cell moved = from <= window.bottom
                                           ? cell(activePage_, static_cast<uint8_t>(from), static_cast<uint8_t>(column))
                                           : Cell{blank, regs.bh()};
                    setCell(activePage_, static_cast<uint8_t>(row), static_cast<uint8_t>(column), moved);
                }
            return;
        }
        case videoFunction::readCell: {
            checkPage(regs.bh(), "08h");
            const CursorState& at = cursors_[regs.bh()];
            // The stored cursor may lie off the screen, where cell would throw.
            const Cell here = at.row < rows && at.column < stride ? cell(regs.bh(), at.row, at.column)
                                                                  : Cell{blank, normalAttribute};
            regs.ax = makeWord(here.attribute, here.character);
            return;
        }
        case videoFunction::writeCell: {
            checkPage(regs.bh(), "09h");
            const CursorState& at = cursors_[regs.bh()];
            // The cells follow each other along the rows; the cursor stays.
            int position = at.row * columns() + at.column;
            // Counts cells from the top left of the page, so a run passes from one row to the
            // next: at row 2, column 78 of 80, four cells go to columns 78 and 79, then 0 and 1 of
            // row 3. A count that reaches past the last cell is cut off there, without scrolling.
            for (uint16_t i = 0; i < regs.cx && position < rows * columns(); ++i, ++position)
                setCell(regs.bh(), static_cast<uint8_t>(position / columns()),
                        static_cast<uint8_t>(position % columns()), Cell{regs.al(), regs.bl()});
            return;
        }
        case videoFunction::teletype:
            checkPage(regs.bh(), "0Eh");
            teletype(regs.bh(), regs.al());
            return;
        case videoFunction::getState:
            // Width in AH and mode in AL: mode 3 set with the screen kept answers 5083h.
            regs.ax = makeWord(columns(), static_cast<uint8_t>(mode_ | (screenKept_ ? keepScreenBit : 0)));
            regs.setBh(activePage_);
            return;
        default:
            throw unmodelledFunction("int 10h", regs);
    }
}

// Relies on service having checked the page. Control codes change only the cursor or the bell
// count, except that a line feed on the last row scrolls.
void Video::teletype(uint8_t page, uint8_t character) {
    CursorState& at = cursors_[page];
    switch (character) {
        case bell:
            ++bells_;
            return;
        case backspace:
            // Only moves the cursor: the character there stays, and column 0 does not lead back to
            // the row above.
            if (at.column > 0) --at.column;
            return;
        case carriageReturn:
            at.column = 0;
            return;
        case lineFeed:
            // The column is kept; going to the start of the row takes a carriage return as well.
            newLine(page);
            return;
        default:
            break;
    }
    // The new character keeps the colours already in its cell, since this call passes on no
    // attribute.
    const Cell old = cell(page, at.row, at.column);
    setCell(page, at.row, at.column, Cell{character, old.attribute});
    if (++at.column >= columns()) {
        // Must come before newLine, which reads the cell under the cursor: after column 79 the
        // column stands at 80, and cell would throw on it.
        at.column = 0;
        newLine(page);
    }
}

void Video::newLine(uint8_t page) {
    CursorState& at = cursors_[page];
    if (at.row + 1 < rows) {
        ++at.row;
        return;
    }
    // At the last row the page scrolls up; the new row takes the attribute under the cursor.
    const uint8_t attribute = cell(page, at.row, at.column).attribute;
    // Moves full stored rows, so cells hidden in a 40-column mode scroll along with the visible
    // ones.
    for (uint8_t row = 0; row + 1 < rows; ++row)
        for (uint8_t column = 0; column < stride; ++column)
            setCell(page, row, column, cell(page, static_cast<uint8_t>(row + 1), column));
    for (uint8_t column = 0; column < stride; ++column)
        setCell(page, rows - 1, column, Cell{blank, attribute});
}

// ---------------------------------------------------------------------------------------
// Code page 437
// ---------------------------------------------------------------------------------------

namespace {

// Each byte's glyph; byte 00h shows as a blank, as on the screen.
const char* const cp437[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

}  // namespace

// The table has an entry for each of the 256 byte values, so no range check is needed.
std::string cp437ToUtf8(uint8_t byte) { return cp437[byte]; }

std::string cp437ToUtf8(const std::string& bytes) {
    std::string text;
    // Where char is signed, bytes from 80h up are negative; the cast turns them into indexes
    // 128-255. A glyph may take several bytes, so the result can be longer than the input.
    for (const char byte : bytes) text += cp437[static_cast<uint8_t>(byte)];
    return text;
}

}  // namespace vpc
