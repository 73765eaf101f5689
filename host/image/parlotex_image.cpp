/*
 * Pairs an entry function with the address and size of each resident block; the overload without
 * arguments passes startInstaller to the other, so both share one block list.
 */
#include "host/image/parlotex_image.h"

#include <utility>

#include "core/resident_state.h"
#include "install/start.h"

namespace image {

vpc::ProgramImage parlotex(std::function<void()> entry) {
    return vpc::ProgramImage{"PARLOTEX",
                             std::move(entry),
                             {{&residentHeader, sizeof residentHeader},
                              {&residentState, sizeof residentState},
                              {TextBuffer, sizeof TextBuffer}}};
}

vpc::ProgramImage parlotex() { return parlotex(startInstaller); }

}  // namespace image
