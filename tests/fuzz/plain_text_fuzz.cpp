// The plain text the screen model draws itself, in libvterm's place, on any child
// output: after every piece the model holds the same cells and cursor as one in which
// libvterm draws every character, and would send the terminal the same repaint.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/screen/screen_model.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string differenceOf(host::ScreenModel& own, host::ScreenModel& libvterm) {
    if (own.childCursor().row != libvterm.childCursor().row || own.childCursor().column != libvterm.childCursor().column)
        return "the cursor";
    for (int row = 0; row < own.rows(); ++row)
        for (int column = 0; column < own.columns(); ++column)
            if (own.ownText(row, column) != libvterm.ownText(row, column) ||
                own.readCell(row, column).attribute != libvterm.readCell(row, column).attribute)
                return "row " + std::to_string(row) + ", column " + std::to_string(column);
    own.forgetTerminal();
    libvterm.forgetTerminal();
    if (own.terminalUpdate() != libvterm.terminalUpdate()) return "the repaint";
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // A narrow screen reaches its right edge, where libvterm takes over, often.
    const int rows = 2 + input.byte() % 12, columns = 1 + input.byte() % 30;
    host::ScreenModel own(rows, columns, nullptr), libvterm(rows, columns, nullptr);
    libvterm.drawAllTextThroughLibvterm();
    while (!input.empty()) {
        const std::string piece = input.rest(1 + input.byte() % 64);
        own.childOutput(piece);
        libvterm.childOutput(piece);
        const std::string difference = differenceOf(own, libvterm);
        if (!difference.empty()) {
            ADD_FAILURE() << "the screens differ at " << difference;
            __builtin_trap();
        }
    }
    return 0;
}
