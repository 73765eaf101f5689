// PARLOTEX resident on a virtual PC whose drive C is a fresh temporary folder, with the
// means to watch the menu's files: steps of one pop-up, host files, the handles left
// open and the beeps.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace files {

namespace keys {
constexpr uint16_t altR = 0x1300, altW = 0x1100, altC = 0x2E00;
}

const std::string cleared(12, '\xCD');  // the status area at the start of a read or write

// Keys typed into the open menu, then a check when the menu waits for the next key.
struct Step {
    std::vector<uint16_t> keys;
    std::function<void()> check;
};

class FilesMachine : public support::ParlotexMachine {
  protected:
    FilesMachine();
    ~FilesMachine() override;

    // One pop-up: `prepare` when it has opened, then each step in turn; Esc closes it.
    void session(const std::function<void()>& prepare, const std::vector<Step>& steps);

    // A name typed into the READ or WRITE field on the screen (the key captures it).
    void putReadField(const std::string& name);
    void putWriteField(const std::string& name);

    void putHostFile(const std::string& name, const std::string& bytes) const;
    std::string hostFile(const std::string& name) const;
    bool hostFileExists(const std::string& name) const;

    // The status area, columns 0-11 of the bottom row.
    std::string statusArea() const;
    void expectStatus(const std::string& text) const;

    // Files of the foreground process still open (devices such as the speech device
    // excepted), and fileFlags; both must be empty after any error report.
    std::vector<std::string> openFiles() const;
    void expectNothingOpen() const;

    // Beeps since the last call: each one programs the timer with B6h.
    int beepsSinceLastCheck();

    std::filesystem::path drive;
};

}  // namespace files
