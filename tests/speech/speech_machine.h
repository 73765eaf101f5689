// PARLOTEX resident on a virtual PC with the speech device "ST": its record told as
// events, the beeps counted, TALK mode entered from the menu.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace speech {

constexpr uint16_t altL = 0x2600, altP = 0x1900, altS = 0x1F00, altA = 0x1E00, altB = 0x3000;
constexpr uint16_t altX = 0x2D00, f1 = 0x3B00;

// The default control strings, in slot order.
const std::vector<std::string> defaultStrings = {"SV2", "ENG", "TTD", "CRE", "FLU"};

class SpeechMachine : public support::ParlotexMachine {
  protected:
    // The speech device's events since the last call, one word each ("open", "ioctl SV2",
    // "write hello\r\n", "close"), and the process whose handle each one used.
    std::vector<std::string> events();
    std::vector<uint16_t> eventProcesses() const;

    // The opening of the device with the default control strings, as events.
    static std::vector<std::string> openedWithStrings();

    // Beeps since the last call: each one programs the timer with B6h.
    int beeps();

    std::string speechMark() const { return menuRowBytes(4).substr(36, 2); }
    std::string statusArea() const { return menuRowBytes(4).substr(0, 12); }

    // Types the hot key and F10, then `keys`, then "z"; the foreground program's read
    // must return "z", unless `received` says what it gets instead.
    void talk(const std::vector<uint16_t>& keys,
              std::vector<uint16_t> received = {support::characterKey('z')});

    bool talkModeOn() const { return headerByte(offsetof(ResidentHeader, talkMode)) == 1; }

  private:
    std::size_t seen_ = 0;
};

}  // namespace speech
