#include "host/terminal/listening/new_text.h"

#include <functional>
#include <optional>
#include <string_view>

namespace host {

namespace {

// A row's cells up to its last one that is not blank, as one string, for comparing rows.
std::string rowKey(const ScreenText& text, int row) {
    std::string key;
    const int width = text.width(row);
    for (int column = 0; column < width; ++column) {
        key += text.cell(row, column);
        key += '\0';
    }
    return key;
}

std::vector<std::size_t> rowHashes(const ScreenText& text, int rows) {
    std::vector<std::size_t> hashes;
    hashes.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) hashes.push_back(std::hash<std::string>{}(rowKey(text, row)));
    return hashes;
}

// The columns [start, end) of row `row` of now that hold the echo of a typed stretch, as
// far as it fits on the row; nullopt where none does. The echo is looked for where the
// cursor was as the typing began, then anywhere on the row: keys typed ahead of the
// child's answer to the last one find the cursor where it was before that answer.
struct Columns {
    int start, end;
};
std::optional<Columns> echoAt(const ScreenText& now, int row, int start, const std::string& text) {
    std::size_t matched = 0;
    int column = start;
    while (matched < text.size() && column < now.columns) {
        const std::string& cell = now.cell(row, column);
        if (cell.empty() || text.compare(matched, cell.size(), cell) != 0) break;
        matched += cell.size();
        ++column;
    }
    if (column > start && (matched == text.size() || column == now.columns)) return Columns{start, column};
    return std::nullopt;
}

std::optional<Columns> echoOn(const ScreenText& now, int row, int was, const std::vector<TypedText>& typed) {
    for (const TypedText& entry : typed) {
        if (entry.row != row && entry.row != was) continue;
        if (const auto echo = echoAt(now, row, entry.column, entry.text)) return echo;
        for (int start = 0; start < now.columns; ++start)
            if (const auto echo = echoAt(now, row, start, entry.text)) return echo;
    }
    return std::nullopt;
}

bool endsWithTyped(const std::vector<TypedText>& typed, const std::string& text) {
    std::string all;
    for (const TypedText& entry : typed) all += entry.text;
    while (!all.empty() && all.back() == ' ') all.pop_back();
    return all.size() >= text.size() && all.compare(all.size() - text.size(), text.size(), text) == 0;
}

// Whole words: a changed letter says the word it is in.
std::string wordsAround(const ScreenText& now, int row, int from, int to) {
    const int width = now.width(row);
    while (from > 0 && !isBlankCell(now.cell(row, from - 1))) --from;
    while (to < width && !isBlankCell(now.cell(row, to))) ++to;
    return spokenStretch(now.rows[static_cast<std::size_t>(row)], from, to);
}

// A title or status row that may stay where it is while the rest scrolls (a pager's
// prompt): the first and the last.
bool staysInPlace(int row, int rows) { return row == 0 || row == rows - 1; }

// The words of row `row` of now that differ from row `was` of before, or nothing.
std::string changedWords(const ScreenText& before, int was, const ScreenText& now, int row, bool inPlace,
                         const std::vector<TypedText>& typed) {
    const int oldWidth = before.width(was), newWidth = now.width(row);
    int prefix = 0;
    while (prefix < oldWidth && prefix < newWidth && before.cell(was, prefix) == now.cell(row, prefix)) ++prefix;
    int suffix = 0;
    while (suffix < oldWidth - prefix && suffix < newWidth - prefix &&
           before.cell(was, oldWidth - 1 - suffix) == now.cell(row, newWidth - 1 - suffix))
        ++suffix;
    const int from = prefix, to = newWidth - suffix;  // what changed
    if (from >= to) return "";                        // only taken away
    const ScreenRow& cells = now.rows[static_cast<std::size_t>(row)];
    if (spokenStretch(cells, from, to).empty()) return "";
    // The cursor's row showing just what was typed last, wherever the child put it (an
    // editor's command line shows the ":" typed in the text).
    if (inPlace && endsWithTyped(typed, spokenStretch(cells, from, to))) return "";
    if (const auto echo = echoOn(now, row, was, typed); echo && echo->end > from && echo->start < to) {
        // The echo itself is not heard; what changed before it (a prompt) and after it is.
        const std::string ahead = spokenStretch(cells, from, echo->start);
        const std::string behind = spokenStretch(cells, echo->end, to);
        return ahead + (!ahead.empty() && !behind.empty() ? " " : "") + behind;
    }
    return inPlace ? wordsAround(now, row, from, to) : spokenStretch(cells, 0, newWidth);
}

}  // namespace

int scrollBetween(const ScreenText& before, const ScreenText& now) {
    const int rows = static_cast<int>(now.rows.size());
    const int oldRows = static_cast<int>(before.rows.size());
    const std::vector<std::size_t> was = rowHashes(before, oldRows), is = rowHashes(now, rows);
    const std::size_t blank = std::hash<std::string>{}("");
    const auto oldRow = [&](int old) { return old >= 0 && old < oldRows ? was[static_cast<std::size_t>(old)] : blank; };
    // Rows that are not blank and line up (blank rows tell nothing of a scroll), and of
    // them the first and last rows that stayed where they were.
    struct LinedUp {
        int rows = 0, inPlace = 0;
    };
    const auto linedUp = [&](int scroll) {
        LinedUp found;
        for (int row = 0; row < rows; ++row) {
            const std::size_t line = is[static_cast<std::size_t>(row)];
            if (line == blank) continue;
            if (line == oldRow(row + scroll)) ++found.rows;
            else if (scroll != 0 && staysInPlace(row, rows) && line == oldRow(row)) ++found.inPlace;
        }
        return found;
    };
    // Up, the nearest first (a tie keeps the nearest); down (a pager going back) only on
    // more than one row, since a prompt alone comes back lower down after every command.
    int best = 0, bestMatches = linedUp(0).rows;
    for (int step = 1; step < 2 * rows - 1; ++step) {
        const int scroll = step % 2 == 1 ? (step + 1) / 2 : -step / 2;
        const LinedUp found = linedUp(scroll);
        if (found.rows + found.inPlace > bestMatches && found.rows > (scroll > 0 ? 0 : 1)) {
            best = scroll;
            bestMatches = found.rows + found.inPlace;
        }
    }
    if (bestMatches > 0) return best;
    // Nothing lines up: rows changed in place on a screen with room left, or all is new.
    for (int row = 0; row < rows; ++row)
        if (is[static_cast<std::size_t>(row)] == blank && oldRow(row) == blank) return 0;
    return rows;
}

std::vector<std::string> newText(const ScreenText& before, const ScreenText& now, int cursorRow,
                                 const std::vector<TypedText>& typed) {
    const int scroll = scrollBetween(before, now);
    const int oldRows = static_cast<int>(before.rows.size());
    const int rows = static_cast<int>(now.rows.size());
    std::vector<std::string> lines;
    for (int row = 0; row < rows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row);
        // A title or status row that stayed where it was while the rest scrolled is no new text.
        // On the last row the cursor's row is a prompt after output, heard as new.
        if (scroll != 0 && staysInPlace(row, rows) && !(row == rows - 1 && row == cursorRow) && row < oldRows &&
            !now.rowBlank(row) && now.rows[at] == before.rows[at])
            continue;
        const int old = row + scroll;
        const int was = old >= 0 && old < oldRows ? old : -1;  // -1: a row that came in
        std::string words = changedWords(before, was, now, row, row == cursorRow, typed);
        if (!words.empty()) lines.push_back(std::move(words));
    }
    return lines;
}

}  // namespace host
