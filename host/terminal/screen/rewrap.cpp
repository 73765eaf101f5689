/*
 * Cuts stored rows again at a new width and finds the cursor's place in the result. The cursor is
 * first noted as a line of text and a character offset in it, which the new cuts do not change,
 * and is turned back into a row and column afterwards. In between, the rows are walked once from
 * the top: one is split, filled up from the rows below it, or moved as it is, and a row used up by
 * another is marked dead so that the walk passes over it.
 */
#include "host/terminal/screen/rewrap.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace host {

namespace {

using Line = StoredLine;

// The columns a cell takes: the right half of a wide character goes with its left half.
int cellWidth(const StoredCell& cell) { return cell.continuation() ? 0 : cell.width; }

// A piece may start empty: its cells grow as they are put, and the reach follows the furthest one.
void put(Line& line, int column, const StoredCell& cell) {
    if (std::size_t(column) >= line.cells.size()) line.cells.resize(std::size_t(column) + 1);
    line.cells[std::size_t(column)] = cell;
    line.reach = std::max<uint16_t>(line.reach, static_cast<uint16_t>(column + 1));
}

class Rewrap {
  public:
    Rewrap(std::vector<Line>& source, int columns, std::size_t& scrolled)
        : source_(source), dead_(source.size(), false), columns_(columns), scrolled_(scrolled) {}

    // Rows go into target_ in their old order. A row just as wide as the new width is moved with
    // its wrapped flag unchanged.
    std::vector<Line> run() {
        for (std::size_t line = 0; line < source_.size(); ++line) {
            if (dead_[line]) continue;
            const Line& row = source_[line];
            int width = 0, cut = 0;
            for (int column = 0; column < row.reach; ++column) {
                const int cell = cellWidth(row.cells[std::size_t(column)]);
                // The cut falls before the first cell that would pass the edge: at 10 columns, a
                // wide character starting at column 9 makes 11, so the cut is 9 and it goes whole
                // to the next row.
                if (cut == 0 && width + cell > columns_) cut = column;
                width += cell;
            }
            if (width > columns_) split(line, cut);
            else if (width < columns_ && row.wrapped) join(line, width, false);
            else move(line);
        }
        return std::move(target_);
    }

  private:
    void move(std::size_t line) {
        target_.push_back(std::move(source_[line]));
        dead_[line] = true;
    }

    // The lines below `line` that continue it, drawn onto its new row as far as they fit.
    void join(std::size_t line, int width, bool already) {
        // With `already` set, split has put the row's last piece at the end of target_, and the
        // source row is not to be moved again.
        if (!already) move(line);
        const std::size_t to = target_.size() - 1;
        // This reference holds because nothing is added to target_ until join is done.
        Line& joined = target_[to];
        int at = joined.reach;
        // `consumed` counts the rows taken from, `from` is the last of them (the source's size
        // while there is none), and `taken` is how many of its cells went up.
        std::size_t consumed = 0, from = source_.size();
        int taken = 0;
        bool wrapped = true;
        for (;;) {
            const std::size_t next = line + 1 + consumed;
            if (next >= source_.size()) break;
            Line& row = source_[next];
            if (!row.wrapped) wrapped = false;
            if (row.reach == 0) {  // an empty row: taken in while the line goes on
                if (!wrapped) break;
                from = next;
                taken = 0;
                ++consumed;
                continue;
            }
            // A wide character with one free column left stays below, and its row is not touched.
            if (width + cellWidth(row.cells[0]) > columns_) break;
            from = next;
            for (taken = 0; taken < row.reach; ++taken) {
                const StoredCell& cell = row.cells[std::size_t(taken)];
                if (taken > 0 && width + cellWidth(cell) > columns_) break;
                width += cellWidth(cell);
                put(joined, at++, cell);
            }
            ++consumed;
            // Stops at the end of the line, at a row taken in part, or when the new row is full.
            if (!wrapped || taken != row.reach || width == columns_) break;
        }
        if (consumed == 0 || from == source_.size()) return;
        Line& last = source_[from];
        const int left = last.reach - taken;
        if (left != 0) {
            // What did not fit starts the next row.
            std::move(last.cells.begin() + taken, last.cells.begin() + last.reach, last.cells.begin());
            // The cells left behind by the move to the front would otherwise remain as copies.
            std::fill(last.cells.begin() + left, last.cells.end(), StoredCell{});
            last.reach = static_cast<uint16_t>(left);
            // A row with cells left stays alive and is cut in its own turn. With 6 columns used of
            // 10 and a next row of 8 cells, 4 go up, 4 stay and no row dies.
            --consumed;
        } else if (!last.wrapped) {
            // The line's last row was used up, so nothing follows the joined row any more.
            joined.wrapped = false;
        }
        for (std::size_t i = line + 1; i < line + 1 + consumed; ++i) dead_[i] = true;
        // With `to` at 2 and 3 rows consumed, a count of 7 becomes 4; a count of 4, inside the
        // rows that went, falls back to 2.
        if (scrolled_ > to + consumed) scrolled_ -= consumed;
        else if (scrolled_ > to) scrolled_ = to;
    }

    // A line too long for the new width, in rows that wrap; the last joined with what
    // continues it.
    void split(std::size_t line, int cut) {
        Line& row = source_[line];
        const bool wrapped = row.wrapped;
        Line first{std::vector<StoredCell>(row.cells.begin(), row.cells.begin() + cut), static_cast<uint16_t>(cut), true};
        target_.push_back(std::move(first));
        std::size_t added = 1;
        Line piece;
        int width = 0, at = 0;
        for (int column = cut; column < row.reach; ++column) {
            const StoredCell& cell = row.cells[std::size_t(column)];
            // A full piece is closed before the cell that would pass the edge, which then opens
            // the next piece.
            if (width + cellWidth(cell) > columns_) {
                piece.wrapped = true;
                target_.push_back(std::move(piece));
                piece = Line{};
                ++added;
                width = at = 0;
            }
            width += cellWidth(cell);
            put(piece, at++, cell);
        }
        // The last piece ends the line or goes on just as the source row did.
        piece.wrapped = wrapped;
        target_.push_back(std::move(piece));
        ++added;
        dead_[line] = true;
        // One row has become `added` rows: 25 narrow cells at 10 columns make three, which adds
        // two to the count.
        if (line <= scrolled_) scrolled_ += added - 1;
        if (width < columns_ && wrapped) join(line, width, true);
    }

    std::vector<Line>& source_;
    std::vector<bool> dead_;
    std::vector<Line> target_;
    const int columns_;
    std::size_t& scrolled_;
};

// Stands for a cursor past its row's last character, which has no offset to follow.
constexpr int atLineEnd = INT_MAX;

// The cursor as a line of the text and a character of it, wrapped rows joined.
std::pair<std::size_t, int> unwrapped(const std::vector<Line>& lines, LinePosition at) {
    std::size_t line = 0;
    int column = 0;
    for (std::size_t row = 0; row < at.line; ++row) {
        if (lines[row].wrapped) column += lines[row].reach;
        else {
            column = 0;
            ++line;
        }
    }
    if (at.column >= lines[at.line].reach) return {line, atLineEnd};
    return {line, column + at.column};
}

LinePosition wrappedAgain(const std::vector<Line>& lines, std::pair<std::size_t, int> at) {
    // The lines must not be empty here, or this would wrap round; rewrap returns before that.
    const std::size_t last = lines.size() - 1;
    std::size_t row = 0;
    for (std::size_t line = 0; row < last && line != at.first; ++row)
        if (!lines[row].wrapped) ++line;
    int column = at.second;
    if (column == atLineEnd) {
        while (row < last && lines[row].wrapped) ++row;
        // The column may equal the full width, which means a cursor waiting at the right edge.
        return LinePosition{row, lines[row].reach};
    }
    while (row < last && lines[row].wrapped && column >= lines[row].reach) column -= lines[row++].reach;
    return LinePosition{row, column};
}

}  // namespace

LinePosition rewrap(std::vector<Line>& lines, int columns, std::size_t rows, LinePosition cursor,
                    std::size_t& scrolled) {
    const bool hasCursor = cursor.line < lines.size();
    // Taken before the rows are replaced, as it reads their old reaches and wrapped flags.
    const auto character = hasCursor ? unwrapped(lines, cursor) : std::pair<std::size_t, int>{};
    lines = Rewrap(lines, columns, scrolled).run();
    // Blank rows go in at the bottom, so neither the cursor's line nor `scrolled` has to change
    // for them.
    if (lines.size() < rows) lines.resize(rows);
    if (lines.empty()) return cursor;
    // A cursor that was below the lines comes back just below the new ones.
    return hasCursor ? wrappedAgain(lines, character) : LinePosition{lines.size(), 0};
}

}  // namespace host
