// drawTextLines on any text from any first row, the menu anywhere on the screen: it
// writes nothing but the cells of its lines on its rows, shows each line's first 80
// characters as they are (BEL and BS act and leave their cell alone), keeps every
// cell's attribute, and reads nothing past the NUL (the text lies in a buffer of its own
// size, which AddressSanitizer guards).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/resident_state.h"
#include "screen/drawing.h"
#include "platform/virtualpc/testing.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/parlotex_machine.h"

namespace {

constexpr uint8_t nul = 0x00, carriageReturn = 0x0D, lineFeed = 0x0A;

bool actsWithoutShowing(uint8_t byte) { return byte == 0x07 || byte == 0x08; }

// The lines a row shows: each ends at CR, LF or NUL; the byte after a CR is passed over.
std::vector<std::string> linesShown(const std::vector<uint8_t>& text, uint8_t rows) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (lines.size() < rows) {
        std::string line;
        while (text[at] != nul && text[at] != carriageReturn && text[at] != lineFeed)
            line += static_cast<char>(text[at++]);
        lines.push_back(line.substr(0, menuColumns));
        if (text[at] == nul) break;
        if (text[at++] == carriageReturn && text[at++] == nul) break;
        if (text[at] == nul) break;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const auto firstRow = static_cast<uint8_t>(firstTextRow + input.byte() % 3);
    const auto menuTopRow = static_cast<uint8_t>(input.byte() % 21);
    const std::string bytes = input.rest(4000);
    std::vector<uint8_t> text(bytes.begin(), bytes.end());
    text.push_back(nul);

    vpc::Machine machine;
    fuzz::paintForegroundScreen(machine);
    const fuzz::Screen before = fuzz::screenOf(machine);
    machine.run(image::parlotex([&] {
        residentState.menuTopRow = menuTopRow;
        drawTextLines(text.data(), firstRow);
    }));

    const auto firstScreenRow = static_cast<uint8_t>(menuTopRow + firstRow);
    const auto lastScreenRow = static_cast<uint8_t>(menuTopRow + lastTextRow);
    const std::string outside =
        fuzz::changesOutsideRows(machine, before, firstScreenRow, lastScreenRow);
    EXPECT_EQ(outside, "");

    const std::vector<std::string> lines =
        linesShown(text, static_cast<uint8_t>(lastTextRow - firstRow + 1));
    for (uint8_t row = firstScreenRow; row <= lastScreenRow; ++row) {
        const std::size_t index = row - firstScreenRow;
        const std::string line = index < lines.size() ? lines[index] : "";
        for (uint8_t column = 0; column < menuColumns; ++column) {
            const Cell was = fuzz::cellOf(before, 0, row, column);
            const Cell is = machine.video.cell(0, row, column);
            const bool drawn = column < line.size() && !actsWithoutShowing(line[column]);
            const uint8_t expected = drawn ? static_cast<uint8_t>(line[column]) : was.character;
            EXPECT_TRUE(is.character == expected && is.attribute == was.attribute)
                << "screen row " << int(row) << ", column " << int(column) << "\n"
                << vpc::screenDump(machine);
        }
    }
    return 0;
}
