// The screen as the system sees it on a terminal: the child's screen, kept by libvterm
// from the child's output, with an overlay of the cells the system wrote on top.
//
// A system write of a cell puts (character, attribute) into the overlay, unless it is
// exactly what the cell reads as without it: then the overlay cell goes and the child's
// own cell, with its full Unicode character, colours and attributes, shows again. So
// saving rows with reads and restoring them with writes brings the child's screen back.
//
// What the terminal must be sent is composed lazily: `terminalUpdate` gives the bytes
// that bring the real terminal from what it shows to what the model holds, cell by cell,
// and puts the terminal's cursor and pen back where the child expects them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/scroll_trim.h"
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
    void childOutput(std::string_view bytes);
    void resize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The system's view of a cell: an overlay cell, or the child's cell in code page 437
    // (its character, or the stand-in; its colours as the nearest of the 16 PC colours).
    Cell readCell(int row, int column) const;
    void writeCell(int row, int column, Cell cell);
    bool overlayEmpty() const { return overlayCells_ == 0; }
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

    // A row of the system's view as UTF-8 text, for tests and messages.
    std::string rowText(int row) const;

  private:
    struct Vt;
    std::size_t index(int row, int column) const { return std::size_t(row) * columns_ + column; }
    void paintCell(std::string& out, int row, int column, std::string& pen) const;
    bool restEmpty(int row, int column) const;  // the child's cells from here on are erased

    // The child's bytes as libvterm may take them: a CSI sequence keeps its first 16
    // arguments (libvterm 0.1.4 writes past its array on more), the state carried from
    // one read to the next.
    std::string withCappedArguments(std::string_view bytes);
    enum class Parse : uint8_t { text, escape, csi };
    Parse parse_ = Parse::text;
    int csiSeparators_ = 0;
    ScrollTrim trim_;  // between the argument cap and libvterm

    std::unique_ptr<Vt> vt_;
    int rows_, columns_;
    std::vector<std::optional<Cell>> overlay_;
    std::vector<std::optional<Cell>> shown_;  // what the terminal shows: nullopt the child's
    std::size_t overlayCells_ = 0;
    bool repaintAll_ = false;
    bool cursorShown_ = true;  // the terminal's cursor visibility as last set  // after a resize: the terminal's cells are not known
    std::optional<Position> terminalCursor_;  // set by us; nullopt: at the child's cursor
    std::optional<Position> systemCursor_;
};

}  // namespace host
