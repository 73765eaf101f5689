// The keyboard BIOS of the virtual PC: functions 00h/01h/02h/05h/10h/11h of int 16h over
// a source of key words, Ctrl-Break (int 1Bh as it is pressed), AX = FDFFh accepted and
// logged, and the shift-flags byte in the BIOS data area (0040:0017). The source is a
// queue fed by the test unless another is plugged in (the terminal host's keys). A read
// from the empty queue raises a Fault, so a test that runs out of keys fails with a
// message instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace vpc {

class Machine;

// Key words as a PC BIOS delivers them (scan code high, character code low).
namespace keys {
constexpr uint16_t esc = 0x011B, enter = 0x1C0D, tab = 0x0F09, backspace = 0x0E08;
constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
constexpr uint16_t home = 0x4700, end = 0x4F00, pageUp = 0x4900, pageDown = 0x5100;
constexpr uint16_t insert = 0x5200, del = 0x5300;
constexpr uint16_t f1 = 0x3B00, f9 = 0x4300, f10 = 0x4400, f11 = 0x8500, f12 = 0x8600;
constexpr uint16_t greyUp = 0x48E0, greyDown = 0x50E0, greyLeft = 0x4BE0, greyRight = 0x4DE0;
constexpr uint16_t greyEnter = 0xE00D, greySlash = 0xE02F;
// Ctrl-Break's key word. Typed alone it is just a key word of 0 (as a program that stuffs
// the buffer can leave); Keyboard::pressCtrlBreak is the key with its int 1Bh.
constexpr uint16_t ctrlBreak = 0x0000;

// Alt and a letter or digit: character code 0, the key's US scan code (Alt-M is 3200h).
constexpr uint16_t alt(char letter) {
    constexpr const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr uint8_t firstScan[] = {0x10, 0x1E, 0x2C};
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 0x20) : letter;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; rows[row][i] != 0; ++i)
            if (rows[row][i] == upper) return static_cast<uint16_t>((firstScan[row] + i) << 8);
    if (upper >= '1' && upper <= '9') return static_cast<uint16_t>((0x78 + upper - '1') << 8);
    if (upper == '0') return 0x8100;
    throw std::invalid_argument("keys::alt takes a letter or a digit");
}
}  // namespace keys

// The key word a US keyboard gives for a character: printable ASCII with its scan code,
// CR Enter, TAB, BS, ESC, Ctrl and a letter for 01h-1Ah; any other byte as typed with Alt
// on the numeric keypad (scan code 0).
uint16_t keyWordOfCharacter(uint8_t character);

// The BIOS's own record of a Ctrl-Break: bit 7 of 0040:0071h, set before it calls int 1Bh
// and never cleared by it. Some DOS kernels (FreeDOS's) act on it as on their own latch.
constexpr uint16_t biosBreakFlagOffset = 0x0071;
constexpr uint8_t biosBreakFlag = 0x80;

// The key word of a named key, as the scenarios and the manual name keys: "Esc", "Enter",
// "Tab", "Backspace", "Space", "Up", "PageDown", "Insert", "Delete", "F1" to "F12",
// "GreyUp", "Alt-M" or "altM". Case and hyphens do not count. Nothing for another name.
std::optional<uint16_t> keyNamed(std::string_view name);

// Where the keyboard's key words come from, first in line first.
class KeySource {
  public:
    virtual ~KeySource() = default;

    // The key word first in line. For a read (`read`) a source may wait for a key and
    // refuse keys of its own; nothing means none waits (for a read: none ever will).
    virtual std::optional<uint16_t> firstKey(bool read) = 0;
    // The first key goes to the program that read it, or is thrown away by the BIOS.
    virtual void keyTaken() = 0;
    virtual void keyDropped() = 0;
    // Function 05h: a key word at the end of the line, when fewer than 16 wait.
    virtual void storeKey(uint16_t keyWord) = 0;
    virtual std::size_t keysWaiting() const = 0;
};

class Keyboard {
  public:
    explicit Keyboard(Machine& machine);

    // int 16h, register level; unknown functions raise a Fault.
    void service(Registers& regs);

    // Keys from `source` from now on; nullptr: the test's queue again.
    void plugSource(KeySource* source);
    // The speaker call is handed to `listener` instead of being logged.
    void setSpeakerListener(std::function<void()> listener) { speakerListener_ = std::move(listener); }

    // --- for tests ----------------------------------------------------------------------
    void type(uint16_t keyWord);
    void type(std::initializer_list<uint16_t> keyWords);
    void typeText(const std::string& text);  // ordinary keys with their US scan codes
    void pressCtrlBreak();  // the BIOS's flag, int 1Bh now, as the BIOS calls it, and the key word 0000h
    std::size_t pending() const { return queue_.keysWaiting(); }
    void setShiftFlags(uint8_t flags);       // the byte at 0040:0017
    uint8_t shiftFlags() const;

    struct Call {
        uint16_t ax, bx, cx;
    };
    const std::vector<Call>& specialCalls() const { return specialCalls_; }  // AX = FDFFh

    static constexpr std::size_t queueCapacity = 16;  // words function 05h can store

  private:
    class TypedKeys : public KeySource {
      public:
        std::optional<uint16_t> firstKey(bool) override;
        void keyTaken() override { keys.pop_front(); }
        void keyDropped() override { keys.pop_front(); }
        void storeKey(uint16_t keyWord) override { keys.push_back(keyWord); }
        std::size_t keysWaiting() const override { return keys.size(); }
        std::deque<uint16_t> keys;
    };

    std::optional<uint16_t> standardKey(bool read);  // for 00h/01h
    void read(Registers& regs, bool enhanced);
    void poll(Registers& regs, bool enhanced);

    Machine& machine_;
    TypedKeys queue_;
    KeySource* source_ = &queue_;
    std::function<void()> speakerListener_;
    std::vector<Call> specialCalls_;
};

}  // namespace vpc
