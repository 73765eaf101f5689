// Helpers for tests that drive the virtual PC.
#include "platform/virtualpc/testing.h"

namespace vpc {

Registers registersWith(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    // Bit 1 of the x86 flags register always reads as one, hence the 0002h beside the interrupt
    // flag.
    regs.flags = 0x0002 | flagInterrupt;
    return regs;
}

// The frame is a copy: the handler changes it and the caller's own registers stay as they were.
Registers callInterrupt(uint8_t vector, Registers regs) {
    Machine::current().interrupt(vector, regs);
    return regs;
}

ProgramImage keyReader(const std::string& name, int count, uint8_t function,
                       std::vector<uint16_t>& received) {
    // The program holds a reference to the caller's vector, so that vector must outlive every run
    // of the image; count and function are copied.
    return ProgramImage{name,
                        [count, function, &received] {
                            for (int i = 0; i < count; ++i) {
                                // A fresh frame for each key, because the answer in AX overwrites
                                // the function number in AH.
                                Registers regs = registersWith(makeWord(function, 0));
                                keyboardInterrupt(regs);
                                received.push_back(regs.ax);
                            }
                        },
                        {}};
}

// Rows and columns count from zero, so a cursor at the top left reads "row 0, column 0".
std::string screenDump(const Machine& machine) {
    const uint8_t page = machine.video.activePage();
    const CursorState cursor = machine.video.cursor(page);
    std::string text = "screen (mode " + std::to_string(machine.video.mode()) + ", page " +
                       std::to_string(page) + "):\n" + machine.screenText();
    text += "cursor at row " + std::to_string(cursor.row) + ", column " +
            std::to_string(cursor.column) + "\n";
    return text;
}

}  // namespace vpc
