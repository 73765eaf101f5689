// The video adapter of the virtual PC: text modes 0-3 and 7 (40 or 80 columns), graphics
// modes 4-6 known as such, 25 rows, 8 pages each with its cursor, one cursor shape, and
// the int 10h services of services.h. Every call is logged so that tests can count them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace vpc {

struct VideoCall {
    uint8_t function;  // AH
    Registers regs;    // as passed
};

class Video {
  public:
    static constexpr int rows = 25;
    static constexpr int pages = 8;

    Video();

    // int 10h, register level; unknown functions raise a Fault.
    void service(Registers& regs);

    // --- for tests ----------------------------------------------------------------------
    // As 00h, without logging. Bit 7 set: the screen is not cleared, and function 0Fh
    // reports the mode with bit 7 set until the next mode is set (87h: mode 7, kept).
    void setMode(uint8_t mode);
    static constexpr uint8_t keepScreenBit = 0x80;
    uint8_t mode() const { return mode_; }
    uint8_t columns() const;
    bool isGraphicsMode() const;
    uint8_t activePage() const { return activePage_; }
    void setActivePage(uint8_t page);
    Cell cell(uint8_t page, uint8_t row, uint8_t column) const;
    void setCell(uint8_t page, uint8_t row, uint8_t column, Cell cell);
    void putText(uint8_t page, uint8_t row, uint8_t column, const std::string& text,
                 uint8_t attribute);  // bytes as they are (code page 437)
    CursorState cursor(uint8_t page) const;
    void setCursor(uint8_t page, uint8_t row, uint8_t column);
    uint16_t cursorShape() const { return cursorShape_; }  // start line high, end line low

    const std::vector<VideoCall>& log() const { return log_; }
    bool logging = true;  // off: the calls are not kept
    std::size_t callCount(uint8_t function) const;
    void clearLog() { log_.clear(); }
    int bells() const { return bells_; }  // BEL characters given to the teletype

    // A page's row as bytes, and as UTF-8 text for messages.
    std::string rowBytes(uint8_t page, uint8_t row) const;
    std::string rowText(uint8_t page, uint8_t row) const;

  private:
    void teletype(uint8_t page, uint8_t character);
    void newLine(uint8_t page);  // down a row, scrolling the page up at the last one

    uint8_t mode_ = 3;
    bool screenKept_ = false;
    uint8_t activePage_ = 0;
    uint16_t cursorShape_ = 0x0607;
    std::vector<Cell> cells_;          // pages × rows × 80
    std::vector<CursorState> cursors_; // per page (row, column; shape unused)
    std::vector<VideoCall> log_;
    int bells_ = 0;
};

// Code page 437 byte to UTF-8, for screen dumps.
std::string cp437ToUtf8(uint8_t byte);
std::string cp437ToUtf8(const std::string& bytes);

}  // namespace vpc
