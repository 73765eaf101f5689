#include "core/resident_process.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t breakVector = 0x23;
constexpr uint8_t criticalErrorVector = 0x24;
constexpr uint16_t headerParagraphsIntoProcess = 0x10;  // 100h bytes

struct ForegroundProcess {
    uint16_t process;
    FarPointer breakHandler;
    FarPointer criticalErrorHandler;
};

ForegroundProcess foreground = {0, {0, 0}, {0, 0}};

}  // namespace

uint16_t residentProcess() {
    return static_cast<uint16_t>(segmentOf(&residentHeader) - headerParagraphsIntoProcess);
}

void becomeResidentProcess() {
    foreground.process = dosGetProcess();
    foreground.breakHandler = dosGetVector(breakVector);
    foreground.criticalErrorHandler = dosGetVector(criticalErrorVector);
    dosSetVector(breakVector, builtInHandler(BuiltInHandler::ignoreBreak));
    dosSetVector(criticalErrorVector, builtInHandler(BuiltInHandler::failCriticalError));
    dosSetProcess(residentProcess());
}

void giveBackForegroundProcess() {
    dosSetProcess(foreground.process);
    dosSetVector(criticalErrorVector, foreground.criticalErrorHandler);
    dosSetVector(breakVector, foreground.breakHandler);
}
