// The "-" option's row: 1 to 80 are accepted, and a menu whose five rows would run below
// the 25-row screen is drawn with its last row on the screen's last row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace {

// The tail counts rows from 1, drawnTop from 0.
struct RowCase {
    const char* tail;
    uint8_t drawnTop;
};

class MenuRow : public support::ParlotexMachine, public ::testing::WithParamInterface<RowCase> {
  protected:
    std::vector<std::string> screenRows() const {
        std::vector<std::string> rows;
        for (uint8_t row = 0; row < 25; ++row) rows.push_back(machine.video.rowBytes(0, row));
        return rows;
    }
};

TEST_P(MenuRow, DrawsTheMenuOnTheScreenAndGivesTheRowsBack) {
    support::Settings chosen;
    chosen.commandTail = GetParam().tail;
    chosen.menuTopRow = GetParam().drawnTop;  // where the helpers look for the menu
    install(chosen);
    // Different text on each row, so that a row given back in the wrong place shows. With 74 dots
    // a line has 79 or 80 characters and stays within 80 columns.
    for (uint8_t row = 0; row < 25; ++row) {
        machine.video.putText(0, row, 0, "row " + std::to_string(row) + std::string(74, '.'), 0x07);
    }
    const std::vector<std::string> before = screenRows();
    inMenu({}, [&] {
        expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD");
        EXPECT_EQ(menuRowBytes(4).substr(0, 3), " \xCD\xCD") << screen();
        const std::vector<std::string> during = screenRows();
        for (uint8_t row = 0; row < 25; ++row) {
            // The menu covers drawnTop to drawnTop + 4; from 20 that is 20 to 24, and the rows
            // outside must not change while it is open.
            const bool inMenuRows = row >= GetParam().drawnTop && row < GetParam().drawnTop + 5;
            if (!inMenuRows) {
                EXPECT_EQ(during[row], before[row]) << "screen row " << int(row) << "\n" << screen();
            }
        }
    });
    EXPECT_EQ(screenRows(), before) << screen();
}

// -21 is the last row that fits as asked: 20 + 5 = 25. -22 would need a row below the screen, so
// it is drawn from 20, as are -25 and -80. The tests are named by index because a test name may
// not contain the tail's "-".
INSTANTIATE_TEST_SUITE_P(Rows, MenuRow,
                         ::testing::Values(RowCase{"-1", 0}, RowCase{"-20", 19}, RowCase{"-21", 20},
                                           RowCase{"-22", 20}, RowCase{"-25", 20},
                                           RowCase{"-80", 20}),
                         [](const auto& test) { return "row" + std::to_string(test.index); });

}  // namespace
