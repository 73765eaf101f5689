// The editor's cursor: a menu row (0-4) and column (0-79), held by the key loop alone and
// placed on the screen before every key is read.
#pragma once

#include <stdint.h>

struct MenuCursor {
    uint8_t row;
    uint8_t column;
};

// Where the cursor stands when the menu opens and after every file read.
constexpr MenuCursor textStartCursor = {1, 0};
