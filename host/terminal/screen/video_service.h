// int 10h on the terminal: the BIOS video functions the system uses, answered from the
// screen model. One text page (page 0) in mode 3, as many rows and columns as the
// terminal has, the cursor shape kept but not shown.
//
// While the installer runs, DOS text goes to the terminal as a Linux program prints
// it, until the first BIOS drawing call takes the screen over (the terminal is cleared,
// so that rows and columns mean what they mean on a PC); from then on, and while the
// child runs, DOS text is drawn by the teletype. The installer's text is held back until
// it is known whether it is a refusal (for standard error) or not: a key read, a drawing
// or the installer's end tells.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/screen/screen_model.h"
#include "platform/services.h"
#include "platform/virtualpc/dos_text_files.h"

namespace host {

// The screen row of the menu's row 0, as the menu is drawn (screen/drawing.cpp): however
// low its top row was set, its last row on the screen's.
int menuScreenTop();

// Thrown where the installer would draw or read a key without a terminal on the
// standard input: the finder and the preview end before they show anything.
struct NoTerminal {};

// Told of the system's drawing as it happens (the menu's speech follows it).
class VideoWatcher {
  public:
    virtual ~VideoWatcher() = default;
    virtual void windowCleared(int top, int bottom) = 0;  // a window blanked (06h, AL = 0)
    virtual void teletypeAt(int row, int column) = 0;      // a character drawn by teletype
};

class TerminalVideo {
  public:
    TerminalVideo(ScreenModel& screen, std::function<void(std::string_view)> toTerminal);

    void service(Registers& regs);
    void consoleText(std::string_view bytes);  // DOS standard output, code page 437

    // The line bytes the system writes to the speech device, as UTF-8 text: when they
    // are the cells it has just read, the child's own characters stand for the cells'
    // stand-ins ("中文", not "? ?").
    std::string spokenText(std::string_view bytes);

    // Linux text kept through a round trip. A file read tells which bytes of the buffer
    // are stand-ins and for what; the menu's text rows, drawn from that buffer, keep the
    // characters in their cells as long as nothing else is written there (the editor's
    // shifts take them along); rows read from the cells and written to a file give them
    // back: for each DOS byte written, its character ("" for the byte's own).
    void standInsRead(const uint8_t* buffer, uint16_t count, const std::vector<vpc::StandIn>& standIns);
    std::vector<std::string> textsOfWrite(std::string_view bytes) const;
    // A key is read: what the last key's action read and drew is done with.
    void keyRead();

    void setInstallerPhase(bool on) { installerPhase_ = on; }
    bool installerPhase() const { return installerPhase_; }
    bool tookOver() const { return tookOver_; }
    void setWatcher(VideoWatcher* watcher) { watcher_ = watcher; }

    void releaseHeldText();          // to the terminal
    std::string takeHeldText();      // for the caller to write where it belongs
    bool holdsInstallerText() const { return installerPhase_ && !tookOver_; }
    void setNoTerminal() { noTerminal_ = true; }

  private:
    void takeOver();
    ScreenModel::Position cursor() const;
    int systemRows() const;
    int systemColumns() const;
    void teletype(uint8_t character);
    void scrollUp(int lines, uint8_t attribute, int top, int left, int bottom, int right);

    struct CellRead {
        uint8_t character;
        std::string own;
        int row, column;
        bool kept;  // `own` is a system cell's kept text
    };
    void followTextDrawing(int row, int column);
    void textDrawn(uint8_t character, int row, int column);
    void writeCells(const Registers& regs);
    static constexpr std::size_t readsKept = 512;  // more than the widest row spoken
    std::deque<CellRead> reads_;  // the latest cells read, oldest first

    std::map<const uint8_t*, std::string> standIns_;  // the bytes of the system's memory a read left
    const uint8_t* drawing_ = nullptr;  // the next byte the text rows are drawn from
    int drawingRow_ = -1;
    bool lineStarts_ = false;  // the first row's cursor is still to come
    std::optional<CellRead> lastRead_;  // the call just before, when it read a kept cell

    ScreenModel& screen_;
    std::function<void(std::string_view)> toTerminal_;
    uint16_t cursorShape_ = 0x0607;
    bool installerPhase_ = true;
    bool tookOver_ = false;
    std::string held_;  // UTF-8
    bool noTerminal_ = false;
    VideoWatcher* watcher_ = nullptr;
};

}  // namespace host
