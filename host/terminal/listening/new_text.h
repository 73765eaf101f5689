// What the child added to its screen, as the lines a listener hears: the screen before
// (the snapshot last spoken) against the screen now.
//
// The screen may have scrolled, up or down: the rows of before are lined up with the rows of now
// where most of them match, and only what does not match is new. The cursor's row, when
// it changed in place (a prompt that readline rewrote, a counter), speaks only the words
// that changed; any other row that changed (a pager's next page, a full-screen program's
// status) speaks all of it. A row that lost characters and gained none says
// nothing, and neither does the echo of what was typed where it was typed (the prompt
// before it is heard). When no row at all lines
// up, the whole screen is new: at most one screenful, however much scrolled by.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/listening/screen_text.h"

namespace host {

// Text the user typed at a place of the screen, whose echo there is not spoken: the row
// and column of the cursor as the first character was typed (the row is taken on the
// screen before and on the screen now alike, since output may have scrolled either way).
struct TypedText {
    int row;
    int column;
    std::string text;  // UTF-8
};

std::vector<std::string> newText(const ScreenText& before, const ScreenText& now, int cursorRow,
                                 const std::vector<TypedText>& typed);

// How many rows the screen scrolled up (less than 0: down) from `before` to `now`; the
// row count when none of them lines up.
int scrollBetween(const ScreenText& before, const ScreenText& now);

}  // namespace host
