/*
 * Switches DOS's current process to PARLOTEX and back; foregroundProcess both holds the
 * interrupted program's process and tells the give-back whether a switch took place.
 */
#include "core/resident_process.h"

#include "core/dos_guard.h"
#include "core/resident_state.h"

namespace {

constexpr uint16_t headerParagraphsIntoProcess = 0x10;  // 100h bytes

uint16_t foregroundProcess = 0;  // 0 while PARLOTEX's process is not made current

}  // namespace

uint16_t residentProcess() {
    // With the header at segment 1234h the process is 1224h.
    return static_cast<uint16_t>(segmentOf(&residentHeader) - headerParagraphsIntoProcess);
}

void becomeResidentProcess() {
    if (dosCallsUnsafe()) return;
    foregroundProcess = dosGetProcess();
    dosSetProcess(residentProcess());
}

void giveBackForegroundProcess() {
    if (foregroundProcess == 0) return;
    dosSetProcess(foregroundProcess);
    foregroundProcess = 0;
}
