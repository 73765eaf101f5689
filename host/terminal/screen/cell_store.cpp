#include "host/terminal/screen/cell_store.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace host {

namespace {

constexpr std::size_t mostPushedUp = 1000;  // rows a shrink can bring back: far past any screen

StoredCell erasedWith(const Style& pen) {
    StoredCell cell;
    cell.style.background = pen.background;
    return cell;
}

void fitRow(std::vector<StoredCell>& row, int columns) {
    row.resize(std::size_t(columns), StoredCell{});
    if (!row.empty() && row.back().width == 2 && !row.back().continuation()) row.back() = StoredCell{};
}

}  // namespace

CellStore::CellStore(int rows, int columns) : rows_(rows), columns_(columns) {
    for (Screen& screen : screens_) {
        screen.cells.assign(std::size_t(rows) * columns, StoredCell{});
        screen.slots.resize(std::size_t(rows));
        std::iota(screen.slots.begin(), screen.slots.end(), 0);
        screen.reaches.assign(std::size_t(rows), 0);
    }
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
    if (by >= height || -by >= height) {
        erase(rect, pen);
        return;
    }
    if (!alternate_ && rect.top == 0 && by > 0 && pushedByResize_ > 0) {
        for (int row = 0; row < by; ++row) pushedUp_.push_back(rowOf(active(), row, columns_));
        while (pushedUp_.size() > pushedByResize_) pushedUp_.pop_front();
    }
    std::vector<int>& slots = active().slots;
    const auto top = slots.begin() + rect.top, bottom = slots.begin() + rect.bottom;
    const CellRect uncovered = by > 0 ? CellRect{rect.bottom - by, rect.bottom, 0, columns_}
                                      : CellRect{rect.top, rect.top - by, 0, columns_};
    if (by > 0) std::rotate(top, top + by, bottom);
    else std::rotate(top, bottom + by, bottom);
    for (int row = uncovered.top; row < uncovered.bottom; ++row) active().reaches[std::size_t(slots[row])] = 0;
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

CellStore::KeptRow CellStore::rowOf(const Screen& screen, int row, int columns) {
    const std::size_t slot = std::size_t(screen.slots[row]);
    const StoredCell* cells = &screen.cells[slot * columns];
    return KeptRow{std::vector<StoredCell>(cells, cells + columns), screen.reaches[slot]};
}

void CellStore::resizeScreen(Screen& screen, std::vector<KeptRow> rows, int columns) {
    screen.cells.clear();
    screen.cells.reserve(rows.size() * std::size_t(columns));
    screen.reaches.clear();
    for (KeptRow& row : rows) {
        fitRow(row.cells, columns);
        screen.cells.insert(screen.cells.end(), row.cells.begin(), row.cells.end());
        screen.reaches.push_back(std::min<uint16_t>(row.reach, static_cast<uint16_t>(columns)));
    }
    screen.slots.resize(rows.size());
    std::iota(screen.slots.begin(), screen.slots.end(), 0);
}

int CellStore::resize(int rows, int columns, int cursorRow) {
    int moved = 0;
    for (int which = 0; which < 2; ++which) {
        Screen& screen = screens_[which];
        std::vector<KeptRow> kept;
        for (int row = 0; row < rows_; ++row) kept.push_back(rowOf(screen, row, columns_));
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
                for (int row = 0; row < off; ++row) pushedUp_.push_back(kept[std::size_t(row)]);
                pushedByResize_ = std::min(pushedByResize_ + std::size_t(off), mostPushedUp);
                while (pushedUp_.size() > pushedByResize_) pushedUp_.pop_front();
            }
            kept.erase(kept.begin(), kept.begin() + off);
            moved = -off;
        }
        if (rows > rows_ && current && which == 0) {
            const std::size_t back = std::min({std::size_t(rows - rows_), pushedByResize_, pushedUp_.size()});
            kept.insert(kept.begin(), pushedUp_.end() - std::ptrdiff_t(back), pushedUp_.end());
            pushedUp_.erase(pushedUp_.end() - std::ptrdiff_t(back), pushedUp_.end());
            pushedByResize_ -= back;
            moved = int(back);
        }
        kept.resize(std::size_t(rows));
        resizeScreen(screen, std::move(kept), columns);
    }
    rows_ = rows;
    columns_ = columns;
    return moved;
}

}  // namespace host
