#include "core/resident_process.h"

#include "core/resident_state.h"

namespace {

constexpr uint16_t headerParagraphsIntoProcess = 0x10;  // 100h bytes

uint16_t foregroundProcess = 0;

}  // namespace

uint16_t residentProcess() {
    return static_cast<uint16_t>(segmentOf(&residentHeader) - headerParagraphsIntoProcess);
}

void becomeResidentProcess() {
    foregroundProcess = dosGetProcess();
    dosSetProcess(residentProcess());
}

void giveBackForegroundProcess() {
    dosSetProcess(foregroundProcess);
}
