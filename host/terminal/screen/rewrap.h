// The lines of a screen and of the rows kept above it cut again at a new width, as the
// terminal rewraps its own: a line wrapped onto the next (the child wrote past the right
// edge) is joined with what follows it and cut again where the new width ends; a line
// longer than the new width is cut into rows that wrap; any other is kept as it is, cut
// at the right edge. A wide character is never cut in two.
#pragma once

#include <cstddef>
#include <vector>

#include "host/terminal/screen/stored_cell.h"

namespace host {

// A row off its screen: its cells, how far it reaches, whether it wrapped onto the next.
struct StoredLine {
    std::vector<StoredCell> cells;
    uint16_t reach = 0;
    bool wrapped = false;
};

// Where a cursor stands among the lines: `column` past the line's reach (or at the
// right edge, waiting to wrap) keeps it at the end of its line.
struct LinePosition {
    std::size_t line;
    int column;
};

// Rewraps `lines` at `columns` and returns where the character under `cursor` went; at
// least `rows` lines are left (blank ones added at the bottom). `scrolled` (the rows
// that went up and may come back) follows the lines it counted.
LinePosition rewrap(std::vector<StoredLine>& lines, int columns, std::size_t rows, LinePosition cursor,
                    std::size_t& scrolled);

}  // namespace host
