// The child's screen as the listening user's speech reads it: a row is its cells' own
// characters (UTF-8, "" for the right half of a wide character), read through the screen
// model's cell interface; and the spoken forms of a stretch of a row and of one cell.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/screen/screen_model.h"

namespace host {

using ScreenRow = std::vector<std::string>;

struct ScreenText {
    std::vector<ScreenRow> rows;
    int columns = 0;

    const std::string& cell(int row, int column) const;  // a blank outside the screen
    bool rowBlank(int row) const;
    int width(int row) const;  // up to its last character that is not blank; 0 for none
};

ScreenText readScreenText(const ScreenModel& screen);
ScreenRow readScreenRow(const ScreenModel& screen, int row);

bool isBlankCell(const std::string& cell);
bool isFrameCell(const std::string& cell);  // a box-drawing, block or shade character

// Columns `from` to `to` (not included) as spoken: blanks at the ends left out, a run of
// blanks as one.
std::string spokenStretch(const ScreenRow& row, int from, int to);
std::string spokenRow(const ScreenRow& row);  // "blank" for a row of blanks

// One cell as spoken: "blank" for a blank. Spelled: a letter with "capital" when it is
// one, a sign by its name.
std::string spokenCell(const std::string& cell);
std::string spelledCell(const std::string& cell);

}  // namespace host
