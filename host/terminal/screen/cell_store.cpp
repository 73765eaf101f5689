#include "host/terminal/screen/cell_store.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace host {

namespace {

constexpr std::size_t leastRoom = 50;  // rows kept above a small screen

StoredCell erasedWith(const Style& pen) {
    StoredCell cell;
    cell.style.background = pen.background;
    return cell;
}

void fitRow(std::vector<StoredCell>& row, int columns) {
    if (row.empty()) row.assign(std::size_t(columns), StoredCell{});
    row.resize(std::size_t(columns), StoredCell{});
    if (!row.empty() && row.back().width == 2 && !row.back().continuation()) row.back() = StoredCell{};
}

}  // namespace

CellStore::CellStore(int rows, int columns)
    : rows_(rows), columns_(columns), room_(std::max<std::size_t>(std::size_t(rows), leastRoom)) {
    for (int which = 0; which < 2; ++which)
        rebuild(screens_[which], std::vector<KeptRow>(std::size_t(rows)), {}, columns, which == 0 ? room_ : 0);
}

void CellStore::forgetReaches() { std::fill(active().reaches.begin(), active().reaches.end(), 0); }

void CellStore::erase(CellRect rect, const Style& pen) {
    const StoredCell blank = erasedWith(pen);
    const bool wholeRows = rect.left == 0 && rect.right == columns_;
    for (int row = rect.top; row < rect.bottom; ++row) {
        StoredCell* cells = &at(row, 0);
        std::fill(cells + rect.left, cells + rect.right, blank);
        if (wholeRows) active().reaches[std::size_t(active().slots[row])] = 0;  // a blank row again
    }
}

void CellStore::scrollRows(CellRect rect, int by, const Style& pen) {
    const int height = rect.bottom - rect.top;
    Screen& screen = active();
    std::vector<int>& slots = screen.slots;
    if (!alternate_ && rect.top == 0 && by > 0 && screen.free.size() + screen.above.size() > 0) {
        // The rows going up off the main screen keep their slots; the oldest kept give theirs.
        const int up = std::min(by, height);
        for (int row = 0; row < up; ++row) {
            screen.above.push_back(slots[std::size_t(row)]);
            if (screen.free.empty()) {
                slots[std::size_t(row)] = screen.above.front();
                screen.above.pop_front();
            } else {
                slots[std::size_t(row)] = screen.free.back();
                screen.free.pop_back();
            }
        }
        wentUp_ = std::min(wentUp_ + std::size_t(up), room_);
    }
    if (by >= height || -by >= height) {
        erase(rect, pen);
        return;
    }
    const auto top = slots.begin() + rect.top, bottom = slots.begin() + rect.bottom;
    const CellRect uncovered = by > 0 ? CellRect{rect.bottom - by, rect.bottom, 0, columns_}
                                      : CellRect{rect.top, rect.top - by, 0, columns_};
    if (by > 0) std::rotate(top, top + by, bottom);
    else std::rotate(top, bottom + by, bottom);
    for (int row = uncovered.top; row < uncovered.bottom; ++row) screen.reaches[std::size_t(slots[row])] = 0;
    erase(uncovered, pen);
}

void CellStore::move(CellRect to, CellRect from) {
    const int height = to.bottom - to.top;
    const std::size_t width = std::size_t(to.right - to.left);
    const bool upward = to.top <= from.top;
    for (int i = 0; i < height; ++i) {
        const int step = upward ? i : height - 1 - i;
        std::memmove(static_cast<void*>(&at(to.top + step, to.left)), &at(from.top + step, from.left),
                     width * sizeof(StoredCell));
        widen(to.top + step, columns_);
    }
}

CellStore::KeptRow CellStore::rowOf(const Screen& screen, int slot, int columns) {
    const StoredCell* cells = &screen.cells[std::size_t(slot) * columns];
    return KeptRow{std::vector<StoredCell>(cells, cells + columns), screen.reaches[std::size_t(slot)]};
}

void CellStore::rebuild(Screen& screen, std::vector<KeptRow> rows, std::vector<KeptRow> above, int columns,
                        std::size_t room) {
    if (above.size() > room) above.erase(above.begin(), above.end() - std::ptrdiff_t(room));
    const std::size_t slots = rows.size() + room;
    screen.cells.assign(slots * std::size_t(columns), StoredCell{});
    screen.reaches.assign(slots, 0);
    screen.slots.clear();
    screen.above.clear();
    screen.free.clear();
    std::size_t next = 0;
    const auto place = [&](KeptRow& row) {
        fitRow(row.cells, columns);
        std::copy(row.cells.begin(), row.cells.end(), screen.cells.begin() + std::ptrdiff_t(next * columns));
        screen.reaches[next] = std::min<uint16_t>(row.reach, static_cast<uint16_t>(columns));
        return static_cast<int>(next++);
    };
    for (KeptRow& row : rows) screen.slots.push_back(place(row));
    for (KeptRow& row : above) screen.above.push_back(place(row));
    while (next < slots) screen.free.push_back(static_cast<int>(next++));
}

int CellStore::resize(int rows, int columns, int cursorRow) {
    int moved = 0;
    const std::size_t room = std::max<std::size_t>(std::size_t(rows), leastRoom);
    for (int which = 0; which < 2; ++which) {
        Screen& screen = screens_[which];
        std::vector<KeptRow> kept, above;
        for (int row = 0; row < rows_; ++row) kept.push_back(rowOf(screen, screen.slots[std::size_t(row)], columns_));
        for (const int slot : screen.above) above.push_back(rowOf(screen, slot, columns_));
        const bool current = which == (alternate_ ? 1 : 0);
        if (rows < rows_ && current) {
            int needed = rows_ - rows;
            const int below = std::clamp(rows_ - 1 - cursorRow, 0, needed);
            kept.resize(kept.size() - std::size_t(below));
            needed -= below;
            // The main screen's top rows go up into the history, the alternate screen's
            // are lost (as far as the cursor's row).
            const int off = which == 0 ? needed : std::min(needed, std::max(cursorRow, 0));
            if (which == 0) {
                above.insert(above.end(), kept.begin(), kept.begin() + off);
                wentUp_ = std::min(wentUp_ + std::size_t(off), room);
            }
            kept.erase(kept.begin(), kept.begin() + off);
            moved = -off;
        }
        if (rows > rows_ && current && which == 0) {
            const std::size_t back = std::min({std::size_t(rows - rows_), wentUp_, above.size()});
            kept.insert(kept.begin(), above.end() - std::ptrdiff_t(back), above.end());
            above.erase(above.end() - std::ptrdiff_t(back), above.end());
            wentUp_ -= back;
            moved = int(back);
        }
        kept.resize(std::size_t(rows));
        rebuild(screen, std::move(kept), std::move(above), columns, which == 0 ? room : 0);
    }
    rows_ = rows;
    columns_ = columns;
    room_ = room;
    return moved;
}

}  // namespace host
