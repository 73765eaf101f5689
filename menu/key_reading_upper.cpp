// The installer's questions read their answers with it; a file of its own, so that
// PARLOTEX.COM keeps it (and the character classes) in the installer part.
#include "menu/character_class.h"
#include "menu/key_reading.h"

KeyRead readKeyUpper() {
    const KeyRead key = readKey();
    return {toUpperLetter(key.code).code, key.extended};
}
