// The hook plumbing: entry stubs (hook_entry.S) handed out to installHook, and the small
// handlers of the DOS-owned vectors (register_calls.S).
#include "platform/realmode/interrupts.h"

// One slot per hooked vector; its layout is shared with hook_entry.S.
struct HookSlot {
    InterruptHook hook;
    FarPointer previous;  // the stub's far jump target
};
static_assert(sizeof(HookSlot) == 8);

constexpr uint8_t hookSlotCount = 2;
extern "C" HookSlot hookSlots[hookSlotCount];
extern "C" void hookEntry0();
extern "C" void hookEntry1();
extern "C" void ignoreBreakHandler();
extern "C" void failCriticalErrorHandler();

namespace {

using EntryStub = void (*)();
constexpr EntryStub hookEntries[hookSlotCount] = {hookEntry0, hookEntry1};

FarPointer ownFarPointer(EntryStub code) {
    return FarPointer{offsetOf(reinterpret_cast<const void*>(code)), programSegment()};
}

uint8_t nextFreeSlot() {
    uint8_t slot = 0;
    while (slot < hookSlotCount && hookSlots[slot].hook != nullptr) {
        ++slot;
    }
    return slot;
}

}  // namespace

// Fills the slot before the vector points at its stub, so the stub never runs half-set.
// A third hook has no stub: the vector is left as it is.
INSTALLER_ONLY void installHook(uint8_t vector, InterruptHook hook, FarPointer& previous) {
    const uint8_t slot = nextFreeSlot();
    previous = dosGetVector(vector);
    if (slot == hookSlotCount) {
        return;
    }
    hookSlots[slot].previous = previous;
    hookSlots[slot].hook = hook;
    dosSetVector(vector, ownFarPointer(hookEntries[slot]));
}

FarPointer builtInHandler(BuiltInHandler which) {
    return ownFarPointer(which == BuiltInHandler::ignoreBreak ? ignoreBreakHandler
                                                               : failCriticalErrorHandler);
}
