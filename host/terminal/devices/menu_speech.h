// The menu spoken for a listening user, from what the host sees of it: the cells the
// system draws and the keys it reads. Nothing of this is in the resident program.
//
// Each time the menu waits for a key, what the last key changed becomes one utterance:
// "menu" and the cursor's row when the menu has just opened; a status text drawn on the
// bottom row; the cursor's row when the cursor went to another row or the text rows were
// drawn again (paging, reading a file); otherwise the character the key typed, deleted or
// moved onto. When the menu closes nothing is said, so that the foreground's own speech
// follows at once. Rows are spoken without their frame characters and runs of blanks.
// The menu's opening and a status text are messages, which interrupt text; what a key
// moved to or typed is the key's echo.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/devices/speech_priority.h"
#include "host/terminal/screen/screen_model.h"
#include "host/terminal/screen/video_service.h"

namespace host {

// A key the menu leaves alone, which reads the cursor's row again: F2.
constexpr uint16_t readRowAgainKey = 0x3C00;

class MenuSpeech : public VideoWatcher {
  public:
    MenuSpeech(const ScreenModel& screen, std::function<bool()> menuOpen,
               std::function<void(const std::string&, SpeechPriority)> speak);

    void windowCleared(int top, int bottom) override;
    void teletypeAt(int row, int column) override;

    // The keyboard service: a key read begins (the last key has been handled); the key
    // the read returns.
    void keyReadBegins();
    void keyTaken(uint16_t word);

  private:
    static constexpr int menuRows = 5;
    static constexpr int menuColumns = 80;
    struct Snapshot {
        std::array<std::string, menuRows> rows;  // code page 437
        int row = 1, column = 0;                 // the cursor, menu-relative
    };
    Snapshot take() const;
    std::vector<std::string> afterKey(const Snapshot& now) const;
    std::string echoOfKey(const Snapshot& now) const;
    std::string rowWords(const Snapshot& shot) const;
    std::string statusWords(const Snapshot& shot) const;

    const ScreenModel& screen_;
    std::function<bool()> menuOpen_;
    std::function<void(const std::string&, SpeechPriority)> speak_;
    bool open_ = false;
    int top_ = -1;  // the screen row of menu row 0
    bool textRedrawn_ = false;
    bool statusDrawn_ = false;
    std::optional<uint16_t> key_;
    Snapshot before_;
};

// Screen text as it is spoken, in UTF-8: control bytes and frame characters count as
// blanks, a run of blanks as one, none at the ends.
std::string spokenText(std::string_view cp437);

// One character as it is spoken: "blank" for a blank, nothing for a frame character.
std::string spokenCharacter(uint8_t cp437);

}  // namespace host
