// The screen as the system sees it on a terminal: the child's screen, read by libvterm's
// parser and state machine from the child's output and kept in a cell store of our own
// with every attribute the terminal keeps, with an overlay of the cells the system wrote
// on top. Plain text (printable characters, CR, BS) the model draws into the store itself,
// as libvterm would, and libvterm takes the sequences and the rest: a flood's characters
// then cost no callback each (libvterm_follower.h says when the model may).
//
// A system write of a cell puts (character, attribute) into the overlay, in the system's
// colours even where the child's cell reads the same (the terminal's default colours are
// not the PC's). When the pop-up ends the overlay is cleared and the child's own cells,
// with their full Unicode characters, colours and attributes, show again. The system's
// cells that the window cannot show (it was made smaller under the menu) are kept aside,
// read back as the system wrote them, and shown again should the window grow.
//
// What the terminal must be sent is composed lazily: `terminalUpdate` gives the bytes
// that bring the real terminal from what it shows to what the model holds, cell by cell,
// and puts the terminal's cursor, pen, character sets and modes back where the child
// expects them. Each cell is drawn in the character set it was drawn in; an erased cell
// is erased (with its background), never written as a blank. The cells are drawn with
// the child's insert and origin modes off; its pending wrap at the last column is kept.
//
// A new size changes the model as the terminal changes its own rows, rewrapped at a new
// width. With the menu closed the terminal has already drawn itself and is sent nothing;
// with the menu up every cell is sent again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/terminal/screen/child_output_guard.h"
#include "host/terminal/screen/child_modes.h"
#include "host/terminal/screen/scroll_trim.h"
#include "platform/services.h"

namespace host {

class ScreenModel {
  public:
    // `answerChild` receives the model's answers to the child's status queries.
    ScreenModel(int rows, int columns, std::function<void(std::string_view)> answerChild);
    ~ScreenModel();
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    // The child's output, as the real terminal gets it too.
    // `meanwhile` is called every few kilobytes libvterm takes: a flood's terminal is kept
    // busy while the model parses.
    void childOutput(std::string_view bytes, const std::function<void()>& meanwhile = nullptr);
    // libvterm draws every character itself, where the model draws plain text in its
    // place: for a test that holds the two side by side.
    void drawAllTextThroughLibvterm() { ownPlainText_ = false; }
    void resize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The system's view of a cell: an overlay cell, or the child's cell in code page 437
    // (its character, or the stand-in; its colours as the nearest of the 16 PC colours).
    Cell readCell(int row, int column) const;
    void writeCell(int row, int column, Cell cell);  // forgets the cell's kept text
    // The character a system cell's stand-in stands for ("中" for its "?"), kept until the
    // cell is written again or the overlay cleared.
    void keepCellText(int row, int column, std::string text) { cellTexts_[{row, column}] = std::move(text); }
    const std::string* keptCellText(int row, int column) const;
    bool overlayEmpty() const { return overlayCells_ == 0 && hidden_.empty(); }
    void clearOverlay();

    // The child's cursor as libvterm keeps it.
    struct Position {
        int row, column;
    };
    Position childCursor() const;

    // The system's own cursor while it has one (between the menu's cursor moves and the
    // next time the child's screen leads); nullopt: the child's cursor.
    void setSystemCursor(std::optional<Position> position) { systemCursor_ = position; }
    std::optional<Position> systemCursor() const { return systemCursor_; }

    // Bytes for the real terminal since the last call; empty when nothing changed.
    std::string terminalUpdate();

    // While the terminal is handed back to the shell (the host stopped): the system's
    // cells and cursor are taken off the screen and kept, to be put back when the host
    // continues, at the size the model had.
    struct SystemCells {
        std::vector<std::optional<Cell>> cells;
        std::size_t count = 0;
        std::optional<Position> cursor;
        std::map<std::pair<int, int>, Cell> hidden;
        std::map<std::pair<int, int>, std::string> texts;
    };
    SystemCells takeSystemCells();
    void putSystemCells(SystemCells kept);
    // The terminal was someone else's meanwhile: the next update paints every cell and
    // sets the cursor, its visibility and the pen again.
    void forgetTerminal();

    // What puts the terminal back as a program found it when the host ends.
    std::string leavingBytes() const;
    const ChildModes& childModes() const { return modes_; }

    // A row of the system's view as UTF-8 text, for tests and messages.
    std::string rowText(int row) const;
    // A cell's own character as UTF-8: the child's, with what combines with it, where
    // the system's view has a stand-in, or a system cell's kept text; nothing for the
    // right half of a wide character.
    std::string ownText(int row, int column) const;

  private:
    struct Vt;
    struct Painter;
    std::size_t index(int row, int column) const { return std::size_t(row) * columns_ + column; }
    void paintCell(std::string& out, int row, int column, Painter& painter) const;
    int eraseRun(std::string& out, int row, int from, Painter& painter);  // returns its end
    bool childErased(int row, int column) const;
    bool wrapsOnto(int row) const;
    bool rowOutgrown(int row) const;  // the system's cells reached past the child's, and go
    bool childLeads() const { return overlayEmpty() && !systemCursor_; }
    bool pendingWrap() const;  // the child's next character goes to the next row
    std::string cursorTo(Position position, bool inOrigin) const;
    void waitAtRightEdge();

    ChildOutputGuard guard_;  // the child's bytes as libvterm can take them
    std::string guarded_;
    ScrollTrim trim_;  // between the guard and libvterm

    std::unique_ptr<Vt> vt_;
    int rows_, columns_;
    std::vector<std::optional<Cell>> overlay_;
    std::vector<std::optional<Cell>> shown_;  // what the terminal shows: nullopt the child's
    std::vector<int> overlayReach_;  // of each row: how far the system's cells went
    std::size_t overlayCells_ = 0;
    std::map<std::pair<int, int>, Cell> hidden_;  // the system's cells outside the window
    std::map<std::pair<int, int>, std::string> cellTexts_;
    bool overlayChanged_ = true;  // since the terminal was last updated
    bool repaintAll_ = false;  // after a new size with the menu up
    bool systemReflowed_ = false;  // the terminal's history may hold the menu's rows
    bool cursorShown_ = true;  // the terminal's cursor visibility as last set
    std::optional<Position> terminalCursor_;  // set by us; nullopt: at the child's cursor
    std::optional<Position> systemCursor_;
    ChildModes modes_;
    bool ownPlainText_ = true;
    bool drawingModes_ = false;  // the terminal has the child's insert and origin mode off
};

}  // namespace host
