// A virtual PC with PARLOTEX resident, driven as a foreground program drives it: keys are
// typed into the keyboard queue, a foreground program reads them through int 16h, and
// what it receives is recorded. Screen checks print the whole screen when they fail.
//
// The menu runs inside the foreground program's read, so a test looks at it with steps:
// each step runs when a key read (the menu's or the foreground program's) finds the
// queue empty, and usually ends by typing the next keys. A key spy in front of
// PARLOTEX's hook, installed like any later resident program, runs them. It sees the
// foreground program's calls and the menu's own reads, but not the read PARLOTEX's hook
// makes behind it once the menu has closed: the step that closes the menu types the key
// the foreground program is to receive as well.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/resident_state.h"
#include "host/image/parlotex_image.h"
#include "platform/services.h"
#include "platform/virtualpc/machine.h"

namespace support {

// The virtual PC's key words, and the Alt keys the menu answers by name.
namespace keys {
using namespace vpc::keys;
constexpr uint16_t altM = alt('M'), altX = alt('X'), altL = alt('L'), altR = alt('R');
}  // namespace keys

// The key word of an ordinary character key (the system identifies character keys by
// their code alone; the scan byte is the US key's, or 0 for other characters).
uint16_t characterKey(char character);
std::vector<uint16_t> characterKeys(const std::string& text);

// Key sequences one after another.
template <typename... Sequences>
std::vector<uint16_t> concat(const std::vector<uint16_t>& first, const Sequences&... rest) {
    std::vector<uint16_t> all = first;
    (all.insert(all.end(), rest.begin(), rest.end()), ...);
    return all;
}

// What the installer's options would set before going resident.
struct Settings {
    uint8_t menuTopRow = 0;
    uint8_t menuAttribute = 0x07;
    uint16_t hotKey = 0x3200;
    std::function<void()> more;  // anything else, run in the image before start-up
    std::string commandTail = "RUN";  // what follows the program's name
};

struct KeyAnswer {
    uint16_t ax;
    bool zero;  // the zero flag, for the poll functions
};

class ParlotexMachine : public ::testing::Test {
  protected:
    ParlotexMachine();
    ~ParlotexMachine() override;

    // Runs PARLOTEX's start with `settings` applied first and its command tail; it must
    // stay resident. Then installs the key spy in front of it.
    void install(const Settings& chosen = {});

    void type(std::initializer_list<uint16_t> keyWords);
    void type(const std::vector<uint16_t>& keyWords);

    // A step for the next time a key read finds the queue empty.
    void whenKeysRunOut(std::function<void()> step);

    // A foreground program making these int 16h calls, one after another; returns AX and
    // the zero flag of each. A fault (no key left...) fails the test with the screen.
    // With `readThroughDos` set, each key read is that DOS function instead (01h, 07h,
    // 08h, or 3Fh from standard input), which reads its key with int 16h 00h inside DOS;
    // the answer is the key word DOS read.
    std::vector<KeyAnswer> runForeground(const std::vector<uint8_t>& functions);
    uint8_t readThroughDos = 0;
    uint16_t readKeyThroughDos();
    std::vector<uint16_t> readKeys(std::size_t count, uint8_t function = keyboardRead);

    // The menu, opened with the hot key: `prepare` runs when it has just opened, `keys`
    // are typed into it, `check` runs when it waits for the key after them; then Esc
    // closes it, and the foreground program's read must return the key typed after Esc.
    void inMenu(const std::function<void()>& prepare, const std::vector<uint16_t>& keys,
                const std::function<void()>& check);
    void inMenu(const std::vector<uint16_t>& keys, const std::function<void()>& check) {
        inMenu([] {}, keys, check);
    }

    // Keys that move the editor's cursor from where the menu opens it (row 1, column 0)
    // to a menu position.
    static std::vector<uint16_t> keysToReach(uint8_t row, uint8_t column);

    // --- the screen (active page) --------------------------------------------------------
    std::string screen() const;  // the whole screen as UTF-8 text, for messages
    std::string menuRowBytes(uint8_t row) const;
    void putMenuText(uint8_t row, uint8_t column, const std::string& bytes,
                     uint8_t attribute = 0x07);
    // The menu row's 80 characters (code page 437 bytes); `expected` is padded with blanks.
    void expectMenuRow(uint8_t row, const std::string& expected) const;
    void expectMenuCell(uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) const;
    void expectCursorAt(uint8_t row, uint8_t column) const;  // a menu position

    // --- the resident copy, read through its memory -------------------------------------
    uint16_t residentSegment() const { return installed.imageSegment; }
    uint8_t headerByte(std::size_t offset) const;
    uint8_t stateByte(std::size_t offsetInState) const;
    uint16_t stateWord(std::size_t offsetInState) const;
    void pokeHeader(std::size_t offset, uint8_t value);

    vpc::Machine machine;
    vpc::ProgramOutcome installed;
    Settings settings;
};

// Code page 437 bytes as UTF-8, for messages.
std::string readable(const std::string& cp437);

}  // namespace support
