/*
 * Supplies the fuzz targets with keys and with a screen whose changes can be traced. Keys are
 * drawn from the input bytes by nextKey, and the predicates on a key word tell a target which keys
 * need another typed behind them. For the screen, a target paints it, takes a snapshot with
 * screenOf, runs the code and compares; snapshot and lookup must agree on the order page, row,
 * column.
 */
#include "tests/fuzz/fuzz_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/virtualpc/testing.h"
#include "tests/support/parlotex_machine.h"

// A failed check throws instead of being counted, so the run ends at once and libFuzzer
// keeps the input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GTEST_FLAG_SET(throw_on_failure, true);
    return 0;
}

namespace fuzz {

namespace {

namespace keys = vpc::keys;

// The input byte is the index, so moving an entry changes which keys a saved input types.
constexpr uint16_t menuKeys[] = {
    keys::esc,         keys::enter,       keys::tab,         keys::backspace,
    keys::up,          keys::down,        keys::left,        keys::right,
    keys::home,        keys::end,         keys::insert,      keys::del,
    keys::f9,          keys::f10,         keys::pageUp,      keys::pageDown,
    keys::alt('R'),    keys::alt('W'),    keys::alt('C'),    keys::alt('L'),
    keys::alt('D'),    keys::alt('T'),    keys::alt('P'),    keys::alt('M'),
    keys::greyUp,      keys::alt('S'),    keys::alt('A'),    keys::alt('B'),
    0x1C0A,            0x0F00,            0x0000,            keys::f1,  // Ctrl-Enter, Shift-Tab
};
// nextKey indexes the table with any byte below 20h and checks nothing more, so exactly 32 entries
// are needed.
static_assert(sizeof menuKeys / sizeof menuKeys[0] == 0x20);

constexpr uint8_t rawKeyWord = 0xFF;

// Character code 0, or E0h: a grey key, which function 00h turns into 0.
bool isExtended(uint16_t keyWord) {
    const uint8_t character = lowByte(keyWord);
    return character == 0x00 || character == 0xE0;
}

}  // namespace

std::string Input::rest(std::size_t most) {
    // at_ never passes size_, so the difference cannot wrap; with nothing left the result is
    // empty.
    const std::size_t count = std::min(most, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
}

uint16_t nextKey(Input& input) {
    // An exhausted input reads as 0, the table's first entry, so every key after its end is Esc.
    const uint8_t choice = input.byte();
    if (choice < 0x20) return menuKeys[choice];
    if (choice < 0x7F) return support::characterKey(static_cast<char>(choice));
    if (choice == rawKeyWord) return input.word();
    return choice;
}

bool mayLeaveTheMenu(uint16_t keyWord) {
    constexpr uint8_t f10 = 0x44, lowerCaseBit = 0x20;
    // Clearing bit 20h maps 64h to 44h as well, so both scan codes count as F10.
    const auto scan = static_cast<uint8_t>(highByte(keyWord) & ~lowerCaseBit);
    return lowByte(keyWord) == 0x1B || (isExtended(keyWord) && scan == f10);
}

bool mayBeTakenOutsideTheMenu(uint16_t keyWord) {
    return isExtended(keyWord) || mayLeaveTheMenu(keyWord);
}

bool thrownAwayByStandardReads(uint16_t keyWord) {
    const uint8_t scan = highByte(keyWord);
    // Scan code E0h is let through because the standard functions translate such keys, as the
    // keypad's Enter (E00Dh), instead of dropping them. F0h with scan code 0 is an ordinary
    // character and stays too.
    return (scan > 0x84 && scan != 0xE0) || (lowByte(keyWord) == 0xF0 && scan != 0);
}

Screen screenOf(const vpc::Machine& machine) {
    Screen cells;
    for (uint8_t page = 0; page < vpc::Video::pages; ++page)
        for (uint8_t row = 0; row < vpc::Video::rows; ++row)
            for (uint8_t column = 0; column < 80; ++column)
                cells.push_back(machine.video.cell(page, row, column));
    return cells;
}

Cell cellOf(const Screen& screen, uint8_t page, uint8_t row, uint8_t column) {
    // With 25 rows to a page, page 1, row 2, column 3 is cell (25 + 2) * 80 + 3 = 2163.
    return screen[(static_cast<std::size_t>(page) * vpc::Video::rows + row) * 80 + column];
}

void paintForegroundScreen(vpc::Machine& machine) {
    for (uint8_t page = 0; page < vpc::Video::pages; ++page)
        for (uint8_t row = 0; row < vpc::Video::rows; ++row)
            for (uint8_t column = 0; column < 80; ++column) {
                // Characters run from 21h to 7Ah, so no cell is blank and neighbours in a row
                // differ. Attributes run from 10h to 6Fh and change from row to row; the page
                // number enters only there, since the characters repeat on every page.
                const auto character = static_cast<uint8_t>('!' + (row * 80 + column) % 90);
                const auto attribute = static_cast<uint8_t>(0x10 + (page * 25 + row) % 0x60);
                machine.video.setCell(page, row, column, Cell{character, attribute});
            }
    machine.video.setCursor(0, 12, 40);
}

std::string changesOutsideRows(const vpc::Machine& machine, const Screen& before,
                               uint8_t firstRow, uint8_t lastRow) {
    const Screen now = screenOf(machine);
    // Asked after the run: if the page was switched meanwhile, the rows left out are those of the
    // page now active.
    const uint8_t active = machine.video.activePage();
    for (uint8_t page = 0; page < vpc::Video::pages; ++page)
        for (uint8_t row = 0; row < vpc::Video::rows; ++row) {
            // Both bounds belong to the rows left out; the same rows on the other pages are still
            // compared.
            if (page == active && row >= firstRow && row <= lastRow) continue;
            for (uint8_t column = 0; column < 80; ++column) {
                const Cell was = cellOf(before, page, row, column);
                const Cell is = cellOf(now, page, row, column);
                if (was.character != is.character || was.attribute != is.attribute) {
                    return "page " + std::to_string(page) + ", row " + std::to_string(row) +
                           ", column " + std::to_string(column) + " changed\n" +
                           vpc::screenDump(machine);
                }
            }
        }
    return {};
}

}  // namespace fuzz
