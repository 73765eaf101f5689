/*
 * Turns each key word from interrupt 16h into one code byte and a flag telling which half it came
 * from.
 */
#include "screen/key_reading.h"

#include "core/resident_state.h"
#include "platform/services.h"

namespace {

constexpr uint8_t greyKeyCharacter = 0xE0;

}  // namespace

KeyRead classifyKeyWord(uint16_t keyWord) {
    const uint8_t character = lowByte(keyWord);
    const uint8_t scanCode = highByte(keyWord);
    // 48E0h gives extended code 48h; 00E0h gives character E0h.
    const bool grey = character == greyKeyCharacter && scanCode != 0;
    if (character == 0 || grey) return {scanCode, true};
    return {character, false};
}

KeyRead readKey() {
    Registers regs{};
    regs.setAh(residentState.readFunction);
    keyboardInterrupt(regs);
    return classifyKeyWord(regs.ax);
}
