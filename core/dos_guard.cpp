#include "core/dos_guard.h"

#include "core/resident_state.h"

namespace {

// The console functions that wait for a key, a bit each: 01h, 07h, 08h, 0Ah, 0Ch.
constexpr uint16_t consoleReads = 1 << 0x01 | 1 << 0x07 | 1 << 0x08 | 1 << 0x0A | 1 << 0x0C;

struct GuardedVector {
    uint8_t vector;
    BuiltInHandler ours;
};
constexpr GuardedVector guardedVectors[] = {
    {0x1B, BuiltInHandler::ignoreBreakKey},     // the BIOS's Ctrl-Break
    {0x23, BuiltInHandler::ignoreBreak},        // DOS's Ctrl-Break
    {0x24, BuiltInHandler::failCriticalError},  // DOS's critical error
};
constexpr uint8_t guardedVectorCount = sizeof(guardedVectors) / sizeof(guardedVectors[0]);
FarPointer vectorsBefore[guardedVectorCount] = {};

}  // namespace

void takeDosVectors() {
    for (uint8_t at = 0; at < guardedVectorCount; ++at) {
        const GuardedVector& guarded = guardedVectors[at];
        vectorsBefore[at] = exchangeInterruptVector(guarded.vector, builtInHandler(guarded.ours));
    }
}

void giveDosVectorsBack() {
    for (uint8_t at = 0; at < guardedVectorCount; ++at) {
        exchangeInterruptVector(guardedVectors[at].vector, vectorsBefore[at]);
    }
}

namespace {

// The InDOS byte (at 0) and the critical-error flag (at -1).
uint8_t dosFlag(int8_t at) {
    const FarPointer inDos = residentState.inDosFlagPtr;
    return peekByte(inDos.segment, static_cast<uint16_t>(inDos.offset + at));
}

constexpr int8_t criticalErrorFlag = -1;

}  // namespace

bool waitingInConsoleRead() {
    if (dosFlag(criticalErrorFlag) != 0 || dosFlag(0) != 1) return false;
    const uint8_t function = residentState.dosFunctionInProgress;
    return function < 16 && ((consoleReads >> function) & 1) != 0;
}

// DOS's idle call comes only where the keyboard hook found a console read (it took the
// key there), which DOS's idle call leaves as it was.
bool dosCallsUnsafe() {
    return !isSet(residentState.idleCallInProgress) && (dosFlag(criticalErrorFlag) != 0 || isDosBusy());
}

bool isDosBusy() { return dosFlag(0) != 0; }
