#include "core/dos_guard.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t breakVector = 0x23;
constexpr uint8_t criticalErrorVector = 0x24;
constexpr uint8_t consoleReadLevel = 1;  // InDOS inside a console function

}  // namespace

DosVectors takeDosVectors() {
    const DosVectors before{interruptVector(breakVector), interruptVector(criticalErrorVector)};
    setInterruptVector(breakVector, builtInHandler(BuiltInHandler::ignoreBreak));
    setInterruptVector(criticalErrorVector, builtInHandler(BuiltInHandler::failCriticalError));
    return before;
}

void giveDosVectorsBack(const DosVectors& before) {
    setInterruptVector(breakVector, before.breakHandler);
    setInterruptVector(criticalErrorVector, before.criticalErrorHandler);
}

bool dosCallsUnsafe() {
    const FarPointer inDos = residentState.inDosFlagPtr;
    const uint8_t level = peekByte(inDos.segment, inDos.offset);
    const uint8_t criticalError = peekByte(inDos.segment, static_cast<uint16_t>(inDos.offset - 1));
    return level > consoleReadLevel || criticalError != 0;
}
