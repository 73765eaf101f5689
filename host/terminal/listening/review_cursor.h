// The review cursor of TALK mode: a position of the host's own on the child's screen,
// moved by row, word and character over the screen's text, never the child's cursor.
// Each action gives what it reaches, as spoken: a row, a word or a character; "top",
// "bottom", "left" or "right" where there is no further to go (the position stays).
#pragma once

#include <string>

#include "host/terminal/config/listening_settings.h"
#include "host/terminal/listening/screen_text.h"

namespace host {

class ReviewCursor {
  public:
    struct Position {
        int row = 0, column = 0;
    };

    // The position starts at the child's cursor.
    void start(Position cursor) { at_ = cursor; }
    std::string act(ReviewAction action, const ScreenText& screen, Position cursor);
    Position position() const { return at_; }

  private:
    std::string nextWord(const ScreenText& screen);
    std::string previousWord(const ScreenText& screen);
    std::string wordAt(const ScreenText& screen, Position at) const;
    Position at_;
};

}  // namespace host
