#include "core/resident_process.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t breakVector = 0x23;
constexpr uint8_t criticalErrorVector = 0x24;
constexpr uint16_t headerParagraphsIntoProcess = 0x10;  // 100h bytes

}  // namespace

uint16_t residentProcess() {
    return static_cast<uint16_t>(segmentOf(&residentHeader) - headerParagraphsIntoProcess);
}

ForegroundProcess becomeResidentProcess() {
    const ForegroundProcess foreground{dosGetProcess(), dosGetVector(breakVector),
                                       dosGetVector(criticalErrorVector)};
    dosSetVector(breakVector, builtInHandler(BuiltInHandler::ignoreBreak));
    dosSetVector(criticalErrorVector, builtInHandler(BuiltInHandler::failCriticalError));
    dosSetProcess(residentProcess());
    return foreground;
}

void giveBackForegroundProcess(const ForegroundProcess& foreground) {
    dosSetProcess(foreground.process);
    dosSetVector(criticalErrorVector, foreground.criticalErrorHandler);
    dosSetVector(breakVector, foreground.breakHandler);
}
