#include "core/dos_guard.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t breakVector = 0x23;
constexpr uint8_t criticalErrorVector = 0x24;
constexpr uint8_t consoleReadLevel = 1;  // InDOS inside a console function

}  // namespace

DosVectors takeDosVectors() {
    return DosVectors{
        exchangeInterruptVector(breakVector, builtInHandler(BuiltInHandler::ignoreBreak)),
        exchangeInterruptVector(criticalErrorVector,
                                builtInHandler(BuiltInHandler::failCriticalError))};
}

void giveDosVectorsBack(const DosVectors& before) {
    exchangeInterruptVector(breakVector, before.breakHandler);
    exchangeInterruptVector(criticalErrorVector, before.criticalErrorHandler);
}

bool dosCallsUnsafe() {
    const FarPointer inDos = residentState.inDosFlagPtr;
    const uint8_t level = peekByte(inDos.segment, inDos.offset);
    const uint8_t criticalError = peekByte(inDos.segment, static_cast<uint16_t>(inDos.offset - 1));
    return level > consoleReadLevel || criticalError != 0;
}

bool isDosBusy() {
    const FarPointer inDos = residentState.inDosFlagPtr;
    return peekByte(inDos.segment, inDos.offset) != 0;
}
