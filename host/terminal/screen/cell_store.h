// The child's cells, each as the terminal keeps it: its characters (a base and what
// combines with it), its width and its full style; an erased cell apart from a written
// blank, with the background it was erased with. The main screen and the alternate one.
//
// The rows are reached through a table of row slots, so that a scroll moves slot numbers,
// not cells: a flood that scrolls on every line costs a row's erase per line. The last
// rows to scroll off the main screen's top keep their slots, a screenful of them.
//
// A change of size follows what a terminal does with its own rows: fewer rows first take
// the rows below the cursor away, then push the top ones up off the screen (into the
// history of the main screen); more rows bring back as many of the rows that went up
// since the history was last cleared, then add blank ones at the bottom. A new width
// rewraps the main screen and the rows kept above it as the terminal does: the rows the
// child filled to the right edge and wrapped onto the next are joined and cut again at
// the new width, the others are cut or kept; the cursor stays on its character.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/terminal/screen/pen.h"
#include "host/terminal/screen/rewrap.h"
#include "host/terminal/screen/stored_cell.h"

namespace host {

struct CellRect {
    int top, bottom, left, right;  // rows [top, bottom), columns [left, right)
};

class CellStore {
  public:
    CellStore(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // How far a row reaches as the terminal keeps it: past the last cell ever written
    // on it (erased since or not), and every cell after an insert or delete of
    // characters; a row erased whole, or new, reaches nowhere. A terminal keeps the
    // cells up to there (they show in a copy and in a reflow).
    int reach(int row) const { return active().reaches[std::size_t(active().slots[row])]; }
    void widen(int row, int to) {
        uint16_t& reach = active().reaches[std::size_t(active().slots[row])];
        reach = std::max<uint16_t>(reach, static_cast<uint16_t>(to));
    }
    void forgetReach(int row) { active().reaches[std::size_t(active().slots[row])] = 0; }
    // Every row of the screen blank, as a terminal starts the alternate screen and a reset.
    void forgetReaches();
    // The history erased (CSI 3 J): a taller window brings none of it back. The alternate
    // screen has none; the main screen's stays.
    void eraseSavedLines() {
        if (!alternate_) wentUp_ = 0;
    }

    // The child's text went on from the row's last cell onto the next row (a wrap, not a
    // new line): the two are one line to a rewrap.
    bool wrapped(int row) const { return active().wraps[std::size_t(active().slots[row])] != 0; }
    void markWrapped(int row, bool wrapped = true) {
        active().wraps[std::size_t(active().slots[row])] = wrapped ? 1 : 0;
    }

    const StoredCell& at(int row, int column) const { return active().cells[offset(row, column)]; }
    StoredCell& at(int row, int column) { return active().cells[offset(row, column)]; }

    // Erased cells keep only the background of the pen they were erased with.
    void erase(CellRect rect, const Style& pen);
    // Moves the rows of `rect` (whole rows) up by `by` (down when negative), erasing
    // the rows it uncovers.
    void scrollRows(CellRect rect, int by, const Style& pen);
    void move(CellRect to, CellRect from);

    void useAlternate(bool on) { alternate_ = on; }
    bool alternate() const { return alternate_; }

    // The new size; returns where the cursor goes. A cursor at column `columns` waits to
    // wrap at the right edge, before the resize or after.
    struct Cursor {
        int row, column;
    };
    Cursor resize(int rows, int columns, Cursor cursor);

    // Calls `visit` with every cell of both screens and of the rows kept above.
    template <typename Visit>
    void forEachCell(Visit visit) const {
        for (const Screen& screen : screens_)
            for (const StoredCell& cell : screen.cells) visit(cell);
    }

  private:
    struct Screen {
        std::vector<StoredCell> cells;  // row slot by row slot
        std::vector<int> slots;         // the slot of each row
        std::vector<uint16_t> reaches;  // slot by slot
        std::vector<uint8_t> wraps;     // slot by slot: 1 where the row wrapped onto the next
        std::deque<int> above;          // the slots of the rows gone up, the last one last
        std::vector<int> free;          // slots of no row
    };
    Screen& active() { return screens_[alternate_ ? 1 : 0]; }
    const Screen& active() const { return screens_[alternate_ ? 1 : 0]; }
    std::size_t offset(int row, int column) const {
        return std::size_t(active().slots[row]) * columns_ + column;
    }
    using KeptRow = StoredLine;  // a row off its screen
    static KeptRow rowOf(const Screen& screen, int slot, int columns);
    // Makes the screen `rows` (and `above`, for the main screen) at the new width.
    static void rebuild(Screen& screen, std::vector<KeptRow> rows, std::vector<KeptRow> above, int columns,
                        std::size_t room);
    // The main screen at its new size: its rows and those kept above as one list of lines.
    Cursor resizeMain(int rows, int columns, Cursor cursor, bool current, std::size_t room);

    int rows_, columns_;
    Screen screens_[2];
    bool alternate_ = false;
    std::size_t room_;  // how many rows above are kept
    // How many rows went up into the history since it was cleared: as many a terminal
    // brings back when it grows (up to the rows kept).
    std::size_t wentUp_ = 0;
};

}  // namespace host
