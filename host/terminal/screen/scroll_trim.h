// The lines of a flood of output that scroll off the screen before anyone could see them.
//
// `cat` of a big file or `seq` writes a run of plain text (printable characters, tabs,
// CR and LF) whose every line scrolls up the whole screen; libvterm moves every cell of
// the screen for each of them. Only the last screenful of the run can end up on the
// screen: when the rest of a run holds enough line feeds to scroll out everything written
// before it, the run's text up to a CR is replaced by that CR alone. The cells, the
// cursor, the pen and the rest of the state come out exactly as from the whole run.
//
// That holds while the scroll region is the whole screen and no left and right margins
// are in force: the sequences that set them are followed, and while they are unknown
// nothing is taken out. The real terminal always gets every byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host {

class ScrollTrim {
  public:
    using Feed = std::function<void(std::string_view bytes)>;
    using CursorRow = std::function<int()>;

    // Gives `bytes` on to `feed` in pieces, the lines that scroll off taken out;
    // `cursorRow` is the row of the cursor after the pieces given so far.
    void pass(std::string_view bytes, int rows, const Feed& feed, const CursorRow& cursorRow);

    // The screen changed its size: a scroll region set with an explicit bottom row may no
    // longer reach the last row.
    void resized();

  private:
    void track(char byte);
    std::size_t takeParameters(std::string_view bytes, std::size_t at);
    void controlSequenceEnded();
    std::size_t trim(std::string_view bytes, std::size_t from, std::size_t to, std::size_t fed, const Feed& feed,
                     const CursorRow& cursorRow) const;
    std::size_t cutPoint(std::string_view bytes, std::size_t from, std::size_t to, int needed, unsigned char before) const;

    enum class Parse : uint8_t { text, escape, escapeIntermediate, csi, string, stringEscape };
    Parse parse_ = Parse::text;
    std::string sequence_;  // a CSI sequence's bytes after ESC [, the final byte last
    bool regionWholeScreen_ = true;
    bool bottomGiven_ = false;   // the region's bottom row was set as a number
    bool sideMargins_ = false;   // left and right margins may be set (DECLRMM)
    int rows_ = 0;
    unsigned char lastByte_ = '\n';  // the byte before the next one passed
};

}  // namespace host
