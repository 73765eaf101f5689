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
// far as it fits on the row; nullopt where none does.
struct Columns {
    int start, end;
};
std::optional<Columns> echoOn(const ScreenText& now, int row, int was, const std::vector<TypedText>& typed) {
    for (const TypedText& entry : typed) {
        if (entry.row != row && entry.row != was) continue;
        std::size_t matched = 0;
        int column = entry.column;
        while (matched < entry.text.size() && column < now.columns) {
            const std::string& cell = now.cell(row, column);
            if (entry.text.compare(matched, cell.size(), cell) != 0) break;
            matched += cell.size();
            ++column;
        }
        if (column > entry.column && (matched == entry.text.size() || column == now.columns))
            return Columns{entry.column, column};
    }
    return std::nullopt;
}

// Whole words: a changed letter says the word it is in.
std::string wordsAround(const ScreenText& now, int row, int from, int to) {
    const int width = now.width(row);
    while (from > 0 && !isBlankCell(now.cell(row, from - 1))) --from;
    while (to < width && !isBlankCell(now.cell(row, to))) ++to;
    return spokenStretch(now.rows[static_cast<std::size_t>(row)], from, to);
}

// The words of row `row` of now that differ from row `was` of before, or nothing.
std::string changedWords(const ScreenText& before, int was, const ScreenText& now, int row,
                         const std::vector<TypedText>& typed) {
    const int oldWidth = before.width(was), newWidth = now.width(row);
    int prefix = 0;
    while (prefix < oldWidth && prefix < newWidth && before.cell(was, prefix) == now.cell(row, prefix)) ++prefix;
    int suffix = 0;
    while (suffix < oldWidth - prefix && suffix < newWidth - prefix &&
           before.cell(was, oldWidth - 1 - suffix) == now.cell(row, newWidth - 1 - suffix))
        ++suffix;
    const int from = prefix, to = newWidth - suffix;
    if (from >= to) return "";  // only taken away
    const ScreenRow& cells = now.rows[static_cast<std::size_t>(row)];
    if (spokenStretch(cells, from, to).empty()) return "";
    const auto echo = echoOn(now, row, was, typed);
    if (!echo || echo->end <= from || echo->start >= to) return wordsAround(now, row, from, to);
    // The echo itself is not heard; what came before it (a prompt) and after it is.
    const std::string ahead = spokenStretch(cells, from, echo->start);
    const std::string behind = spokenStretch(cells, echo->end, to);
    return ahead + (!ahead.empty() && !behind.empty() ? " " : "") + behind;
}

}  // namespace

int scrollBetween(const ScreenText& before, const ScreenText& now) {
    const int rows = static_cast<int>(now.rows.size());
    const int oldRows = static_cast<int>(before.rows.size());
    const std::vector<std::size_t> was = rowHashes(before, oldRows), is = rowHashes(now, rows);
    const std::size_t blank = std::hash<std::string>{}("");
    int best = rows, bestMatches = 0;
    for (int scroll = 0; scroll < rows; ++scroll) {
        int matches = 0;
        for (int row = 0; row < rows; ++row) {
            const int old = row + scroll;
            matches += is[static_cast<std::size_t>(row)] == (old < oldRows ? was[static_cast<std::size_t>(old)] : blank);
        }
        if (matches > bestMatches) {
            best = scroll;
            bestMatches = matches;
        }
    }
    return best;
}

std::vector<std::string> newText(const ScreenText& before, const ScreenText& now,
                                 const std::vector<TypedText>& typed) {
    const int scroll = scrollBetween(before, now);
    const int oldRows = static_cast<int>(before.rows.size());
    std::vector<std::string> lines;
    for (int row = 0; row < static_cast<int>(now.rows.size()); ++row) {
        const int was = row + scroll < oldRows ? row + scroll : -1;  // -1: a row that came in
        std::string words = changedWords(before, was, now, row, typed);
        if (!words.empty()) lines.push_back(std::move(words));
    }
    return lines;
}

}  // namespace host
