/*
 * Swaps three interrupt vectors for built-in handlers and back through one static record, and
 * reads DOS's busy bytes through the pointer in residentState to tell whether a DOS call can be
 * made now.
 */
#include "core/dos_guard.h"

#include "core/resident_state.h"

namespace {

constexpr uint8_t breakKeyVector = 0x1B;
constexpr uint8_t breakVector = 0x23;
constexpr uint8_t criticalErrorVector = 0x24;
constexpr uint8_t firstConsoleFunction = 0x01;
constexpr uint8_t lastConsoleFunction = 0x0C;

struct DosVectors {
    FarPointer breakKeyHandler;
    FarPointer breakHandler;
    FarPointer criticalErrorHandler;
};
// There is one slot per vector: a second take before the give-back would overwrite the
// foreground's handlers with the built-in ones.
DosVectors vectorsBefore = {};

}  // namespace

void takeDosVectors() {
    const FarPointer ignoreBreak = builtInHandler(BuiltInHandler::ignoreBreak);
    vectorsBefore.breakKeyHandler =
        exchangeInterruptVector(breakKeyVector, builtInHandler(BuiltInHandler::ignoreBreakKey));
    vectorsBefore.breakHandler = exchangeInterruptVector(breakVector, ignoreBreak);
    vectorsBefore.criticalErrorHandler = exchangeInterruptVector(
        criticalErrorVector, builtInHandler(BuiltInHandler::failCriticalError));
}

void giveDosVectorsBack() {
    exchangeInterruptVector(breakKeyVector, vectorsBefore.breakKeyHandler);
    exchangeInterruptVector(breakVector, vectorsBefore.breakHandler);
    exchangeInterruptVector(criticalErrorVector, vectorsBefore.criticalErrorHandler);
}

bool dosCallsUnsafe() {
    const FarPointer inDos = residentState.inDosFlagPtr;
    const uint8_t level = peekByte(inDos.segment, inDos.offset);
    const uint8_t criticalError = peekByte(inDos.segment, static_cast<uint16_t>(inDos.offset - 1));
    if (criticalError != 0 || level > 1) return true;
    const uint8_t function = residentState.dosFunctionInProgress;
    // At level 1, function 0Ah gives false and 3Fh gives true. Level 0 gives false whatever
    // dosFunctionInProgress still holds from an earlier call.
    return level == 1 && (function < firstConsoleFunction || function > lastConsoleFunction);
}

bool isDosBusy() {
    const FarPointer inDos = residentState.inDosFlagPtr;
    return peekByte(inDos.segment, inDos.offset) != 0;
}
