// PARLOTEX as a program of the virtual PC: the one place that says which memory is the
// program's own (the ResidentHeader, the ResidentState and the TextBuffer), so that the
// machine swaps exactly that in whenever PARLOTEX's code runs and a second copy sees the
// first only through the presence query and the header. The terminal host, the demo, the
// manual's pictures and the tests all start PARLOTEX through it.
#pragma once

#include <functional>

#include "platform/virtualpc/machine.h"

namespace image {

// The program named PARLOTEX whose entry is `entry` (the installer unless a test says
// otherwise).
vpc::ProgramImage parlotex(std::function<void()> entry);
vpc::ProgramImage parlotex();

}  // namespace image
