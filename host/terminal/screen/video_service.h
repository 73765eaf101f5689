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
#include <string>
#include <string_view>

#include "host/terminal/screen/screen_model.h"
#include "platform/services.h"

namespace host {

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
    };
    static constexpr std::size_t readsKept = 512;  // more than the widest row spoken
    std::deque<CellRead> reads_;  // the latest cells read, oldest first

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
