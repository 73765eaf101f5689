// PARLOTEX resident on a virtual PC with a drive C, a painted foreground screen and a
// foreground program that reads keys until it gets `endOfRun`; the menu's invariants are
// checked whenever the menu waits for a key, and once more when the foreground program
// has its last key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/files/files_machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

class MenuSession : public files::FilesMachine {
  public:
    static constexpr uint16_t endOfRun = 0x2C1A;  // Ctrl-Z, a key both read functions give

    void TestBody() override {}
    using FilesMachine::hostFile;
    using FilesMachine::putHostFile;
    using FilesMachine::putReadField;
    using ParlotexMachine::machine;

    // Installs PARLOTEX with `chosen`, types the hot key, and runs the foreground program
    // (reading with `readFunction`); `nextKeys` types keys whenever a key read finds none
    // and returns false when it has typed its last, after which Esc and endOfRun are typed.
    // The checks below run throughout.
    void run(const support::Settings& chosen, uint8_t readFunction,
             const std::function<bool()>& nextKeys);

    // Types `keyWord`; true when the key after it must be typed too, as the menu may have
    // closed (fuzz_support.h). The keys of one step are judged together: once one may
    // have closed the menu, the rest are judged as the foreground program's.
    bool typeKey(uint16_t keyWord);

    // While the menu is open: the TextBuffer's invariants and nothing written past its
    // storageSize and slack (memory the installer gave back to DOS), the settings and the
    // constant texts as installed, no flag bit but bit 0, the files of the menu (the READ
    // file only) and the screen outside the five menu rows.
    void checkOpenMenu();
    // Takes the settings and the memory past the TextBuffer as they are now as the ones
    // to keep (at the first check, or after a test changed a setting).
    void keepSettings();
    // After the run: the screen and the cursor as before, no file of ours open, the speech
    // device open only in TALK mode.
    void checkClosedMenu() const;

    Screen foreground;
    CursorState foregroundCursor{};

  private:
    bool menuMayBeClosed_ = false;
    bool settingsKept_ = false;
    std::string settings_;
    std::string givenBack_;
};

}  // namespace fuzz
