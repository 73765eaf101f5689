// What a key's action tells the key loop.
#pragma once

#include <stdint.h>

enum class MenuExit : uint8_t {
    stay,   // read the next key
    leave,  // the menu closes (Esc, or the TALK key with the speech device open)
};
