// The terminal host's screen on any child output: between stretches of it a pop-up reads
// five rows, draws over them and writes the saved cells back, as the menu does from its
// open to its Esc, and the host clears the overlay when it has ended. While it is open
// every other cell reads as the child's; after it every cell reads as the child's own. The bytes for the real
// terminal are composed at each step, as the host sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/screen/screen_model.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int rows = 25, columns = 80, menuRows = 5;

std::vector<Cell> cellsOf(const host::ScreenModel& screen) {
    std::vector<Cell> cells;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) cells.push_back(screen.readCell(row, column));
    return cells;
}

// The first cell where `now` differs from `before` outside rows `first` to `last`.
std::string changedCell(const std::vector<Cell>& before, const std::vector<Cell>& now, int first,
                        int last) {
    for (int row = 0; row < rows; ++row) {
        if (row >= first && row <= last) continue;
        for (int column = 0; column < columns; ++column) {
            const Cell was = before[row * columns + column], is = now[row * columns + column];
            if (was.character != is.character || was.attribute != is.attribute)
                return "row " + std::to_string(row) + ", column " + std::to_string(column);
        }
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    host::ScreenModel screen(rows, columns, [](std::string_view) {});
    while (!input.empty()) {
        screen.childOutput(input.rest(1 + input.byte() % 64));
        screen.terminalUpdate();

        const int top = input.byte() % (rows - menuRows + 1);
        const int bottom = top + menuRows - 1;
        const std::vector<Cell> child = cellsOf(screen);
        for (int row = top; row <= bottom; ++row)
            for (int column = 0; column < columns; ++column)
                screen.writeCell(row, column, Cell{input.byte(), input.byte()});
        screen.setSystemCursor(host::ScreenModel::Position{top + 1, 0});
        screen.terminalUpdate();
        const std::string outside = changedCell(child, cellsOf(screen), top, bottom);
        EXPECT_TRUE(outside.empty()) << "the open pop-up changed " << outside;

        for (int row = top; row <= bottom; ++row)
            for (int column = 0; column < columns; ++column)
                screen.writeCell(row, column, child[row * columns + column]);
        const std::string restored = changedCell(child, cellsOf(screen), -1, -1);
        EXPECT_TRUE(restored.empty()) << "the rows written back differ at " << restored;
        screen.clearOverlay();
        screen.setSystemCursor(std::nullopt);
        screen.terminalUpdate();
        EXPECT_TRUE(screen.overlayEmpty()) << "cells of the pop-up stay after it closed";
        const std::string changed = changedCell(child, cellsOf(screen), -1, -1);
        EXPECT_TRUE(changed.empty()) << "after the pop-up the child's screen differs at " << changed;
    }
    return 0;
}
