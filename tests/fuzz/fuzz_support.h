// What the fuzz targets share: their input read as a stream of choices, keys chosen from
// the menu's vocabulary, the foreground screen they start on, and checks that end the run
// at their first failure, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/virtualpc/machine.h"

namespace fuzz {

// The fuzzer's bytes, taken from the front; past the end every byte reads as 0.
class Input {
  public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    std::string rest(std::size_t most);

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// One key word: bytes 00h-1Fh are the menu's own keys (Esc, the cursor keys, the Alt
// keys, F9, F10...), 20h-7Eh ordinary keys with their US scan codes, FFh a key word of
// the two bytes after it, any other byte a character key without a scan code.
uint16_t nextKey(Input& input);
// Keys after which the next one must already be typed, because PARLOTEX reads it behind
// the tests' key spy, or the read goes on to it at once:
//   mayLeaveTheMenu          Esc and F10 (also as 64h, which reads as F10 upper-cased):
//                            the hook then reads the foreground program's next key
//   mayBeTakenOutsideTheMenu every extended key (TALK mode may speak and read the next)
//   thrownAwayByStandardReads the enhanced keyboard's own keys, for functions 00h and 01h
bool mayLeaveTheMenu(uint16_t keyWord);
bool mayBeTakenOutsideTheMenu(uint16_t keyWord);
bool thrownAwayByStandardReads(uint16_t keyWord);

// Every cell of every page, to compare the screen with later.
using Screen = std::vector<Cell>;
Screen screenOf(const vpc::Machine& machine);
Cell cellOf(const Screen& screen, uint8_t page, uint8_t row, uint8_t column);

// A foreground program's screen: every cell of every page a different character and
// attribute, so that any cell written over shows.
void paintForegroundScreen(vpc::Machine& machine);

// Cells of `before` that `now` holds differently outside the screen rows from `firstRow`
// to `lastRow` of the active page, as text for a message; empty when there are none.
std::string changesOutsideRows(const vpc::Machine& machine, const Screen& before,
                               uint8_t firstRow, uint8_t lastRow);

}  // namespace fuzz
