/*
 * Reads a key through the keyboard interrupt and sorts it into character or extended key by its
 * low byte.
 */
#include "menu/key_reading.h"

#include "core/resident_state.h"
#include "menu/character_class.h"
#include "platform/services.h"

KeyRead classifyKeyWord(uint16_t keyWord) {
    // 4800h becomes extended code 48h, 1E61h the character 61h.
    if (lowByte(keyWord) == 0) return {highByte(keyWord), true};
    return {lowByte(keyWord), false};
}

KeyRead readKey() {
    Registers regs{};
    regs.setAh(residentState.readFunction);
    keyboardInterrupt(regs);
    return classifyKeyWord(regs.ax);
}

KeyRead readKeyUpper() {
    const KeyRead key = readKey();
    return {toUpperLetter(key.code).code, key.extended};
}
