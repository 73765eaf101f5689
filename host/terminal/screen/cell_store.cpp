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

void CellStore::forgetReaches() {
    std::fill(active().reaches.begin(), active().reaches.end(), 0);
    std::fill(active().wraps.begin(), active().wraps.end(), 0);
}

void CellStore::erase(CellRect rect, const Style& pen) {
    const StoredCell blank = erasedWith(pen);
    const bool wholeRows = rect.left == 0 && rect.right == columns_;
    for (int row = rect.top; row < rect.bottom; ++row) {
        StoredCell* cells = &at(row, 0);
        std::fill(cells + rect.left, cells + rect.right, blank);
        if (wholeRows) {  // a blank row again
            active().reaches[std::size_t(active().slots[row])] = 0;
            active().wraps[std::size_t(active().slots[row])] = 0;
        }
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
    return KeptRow{std::vector<StoredCell>(cells, cells + columns), screen.reaches[std::size_t(slot)],
                   screen.wraps[std::size_t(slot)] != 0};
}

void CellStore::rebuild(Screen& screen, std::vector<KeptRow> rows, std::vector<KeptRow> above, int columns,
                        std::size_t room) {
    if (above.size() > room) above.erase(above.begin(), above.end() - std::ptrdiff_t(room));
    const std::size_t slots = rows.size() + room;
    screen.cells.assign(slots * std::size_t(columns), StoredCell{});
    screen.reaches.assign(slots, 0);
    screen.wraps.assign(slots, 0);
    screen.slots.clear();
    screen.above.clear();
    screen.free.clear();
    std::size_t next = 0;
    const auto place = [&](KeptRow& row) {
        fitRow(row.cells, columns);
        std::copy(row.cells.begin(), row.cells.end(), screen.cells.begin() + std::ptrdiff_t(next * columns));
        screen.reaches[next] = std::min<uint16_t>(row.reach, static_cast<uint16_t>(columns));
        screen.wraps[next] = row.wrapped ? 1 : 0;
        return static_cast<int>(next++);
    };
    for (KeptRow& row : rows) screen.slots.push_back(place(row));
    for (KeptRow& row : above) screen.above.push_back(place(row));
    while (next < slots) screen.free.push_back(static_cast<int>(next++));
}

CellStore::Cursor CellStore::resize(int rows, int columns, Cursor cursor) {
    const std::size_t room = std::max<std::size_t>(std::size_t(rows), leastRoom);
    Cursor moved = cursor;
    {
        // The alternate screen is cut, never rewrapped; shrinking under its cursor loses
        // its top rows (as far as the cursor's row).
        Screen& screen = screens_[1];
        std::vector<KeptRow> kept;
        for (int row = 0; row < rows_; ++row) kept.push_back(rowOf(screen, screen.slots[std::size_t(row)], columns_));
        if (rows < rows_ && alternate_) {
            const int below = std::clamp(rows_ - 1 - cursor.row, 0, rows_ - rows);
            kept.resize(kept.size() - std::size_t(below));
            const int off = std::min(rows_ - rows - below, std::max(cursor.row, 0));
            kept.erase(kept.begin(), kept.begin() + off);
            moved.row = cursor.row - off;
        }
        for (KeptRow& row : kept) row.wrapped = false;
        kept.resize(std::size_t(rows));
        rebuild(screen, std::move(kept), {}, columns, 0);
    }
    const Cursor main = resizeMain(rows, columns, cursor, !alternate_, room);
    if (!alternate_) moved = main;
    rows_ = rows;
    columns_ = columns;
    room_ = room;
    return moved;
}

CellStore::Cursor CellStore::resizeMain(int rows, int columns, Cursor cursor, bool current, std::size_t room) {
    Screen& screen = screens_[0];
    std::vector<KeptRow> lines;
    for (const int slot : screen.above) lines.push_back(rowOf(screen, slot, columns_));
    std::size_t above = lines.size();
    for (int row = 0; row < rows_; ++row) lines.push_back(rowOf(screen, screen.slots[std::size_t(row)], columns_));
    const std::size_t cursorLine = above + std::size_t(std::max(cursor.row, 0));
    if (rows < rows_) {
        // The rows below the cursor go first, then the top ones up into the history.
        int needed = rows_ - rows;
        const int below = current ? std::clamp(rows_ - 1 - cursor.row, 0, needed) : needed;
        lines.resize(lines.size() - std::size_t(below));
        needed -= below;
        above += std::size_t(needed);
        wentUp_ = std::min(wentUp_ + std::size_t(needed), room);
    } else if (rows > rows_) {
        // Rows that went up come back, then blank ones at the bottom.
        const std::size_t back = current ? std::min({std::size_t(rows - rows_), wentUp_, above}) : 0;
        above -= back;
        wentUp_ -= back;
        lines.resize(above + std::size_t(rows));
    }
    Cursor moved = cursor;
    std::size_t cursorAt = cursorLine;
    if (columns != columns_) {
        const LinePosition at = rewrap(lines, columns, std::size_t(rows),
                                       LinePosition{current ? cursorLine : lines.size(), cursor.column}, wentUp_);
        above = lines.size() - std::size_t(rows);
        wentUp_ = std::min(wentUp_, above);
        cursorAt = at.line;
        moved.column = at.column;
    }
    // A cursor whose line went up into the history stands at the top left.
    if (cursorAt >= above) moved.row = int(cursorAt - above);
    else moved = Cursor{0, 0};
    std::vector<KeptRow> kept(std::make_move_iterator(lines.begin() + std::ptrdiff_t(above)),
                              std::make_move_iterator(lines.end()));
    lines.resize(above);
    rebuild(screen, std::move(kept), std::move(lines), columns, room);
    return moved;
}

}  // namespace host
