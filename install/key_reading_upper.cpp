/*
 * Reads a key and upper-cases its code, leaving the extended mark unchanged.
 */
#include "install/key_reading_upper.h"

#include "install/character_class.h"

KeyRead readKeyUpper() {
    const KeyRead key = readKey();
    return {toUpperLetter(key.code).code, key.extended};
}
