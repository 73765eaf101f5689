// A cell of the child's screen as the terminal keeps it: its characters (a base and what
// combines with it), its width and its full style.
#pragma once

#include <cstdint>

#include "host/terminal/screen/pen.h"

namespace host {

constexpr uint32_t continuationCell = 0xFFFFFFFFu;  // the right half of a wide character
constexpr int charactersPerCell = 3;  // a base and two that combine with it

struct StoredCell {
    uint32_t characters[charactersPerCell] = {0, 0, 0};  // characters[0] 0: erased
    Style style;
    uint8_t width = 1;
    bool erased() const { return characters[0] == 0; }
    bool continuation() const { return characters[0] == continuationCell; }
};

}  // namespace host
