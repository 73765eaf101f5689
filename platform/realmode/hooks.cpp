// The hook plumbing: the entry stubs (hook_entry.S, which also call the hooks) handed out
// to installHook, the keyboard stack's keeper, and the small handlers of the DOS-owned
// vectors (register_calls.S).
#include "platform/realmode/interrupts.h"

// One slot per hooked vector; its layout is shared with hook_entry.S, which calls the hook
// (STACK_ARGUMENTS: its Registers& on the stack).
struct HookSlot {
    InterruptHook hook;
    FarPointer previous;  // the stub's far jump target
};
static_assert(sizeof(HookSlot) == 8);

constexpr uint8_t hookSlotCount = 2;
extern "C" HookSlot hookSlots[hookSlotCount];
extern "C" uint16_t keyboardStackKeeper;
extern "C" void keyboardEntry();
extern "C" void equipmentEntry();
// The stack of each stub: the keyboard's from the linker script (PARLOTEX.COM's is the
// PopupStack), the equipment hook's in hook_entry.S.
extern "C" uint8_t keyboardHookStack[], keyboardHookStackEnd[];
extern "C" uint8_t equipmentHookStack[], equipmentHookStackEnd[];
extern "C" void dosWatchEntry();
extern "C" void idleEntry();
extern "C" FarPointer idlePrevious;
extern "C" FarPointer dosWatchInDos, dosWatchPrevious;
extern "C" uint16_t dosWatchRecord;
extern "C" uint8_t keyboardStackBusy, equipmentStackBusy;
extern "C" void ignoreBreakHandler();
extern "C" void ignoreBreakKeyHandler();
extern "C" void failCriticalErrorHandler();

namespace {

using EntryStub = void (*)();

// The vectors that have a stub, in the order of the slots hook_entry.S uses.
struct HookedVector {
    uint8_t vector;
    EntryStub stub;
    uint8_t* stack;
    uint8_t* stackEnd;
};
INSTALLER_ONLY_DATA constexpr HookedVector hookedVectors[hookSlotCount] = {
    {0x16, keyboardEntry, keyboardHookStack, keyboardHookStackEnd},     // the key reads
    {0x11, equipmentEntry, equipmentHookStack, equipmentHookStackEnd},  // presence requests
};

// The guard pattern, the word 5AA5h over and over: `make bench` finds a stack's deepest
// use as the lowest byte that no longer holds it.
INSTALLER_ONLY void fillHookStack(const HookedVector& hooked) {
    for (uint8_t* at = hooked.stack; at < hooked.stackEnd; ++at) {
        *at = ((at - hooked.stack) & 1) == 0 ? 0xA5 : 0x5A;
    }
}

FarPointer ownFarPointer(EntryStub code) {
    return FarPointer{offsetOf(reinterpret_cast<const void*>(code)), programSegment()};
}

}  // namespace

// Fills the slot and the stub's stack before the vector points at the stub, so the stub
// never runs half-set. (The PopupStack holds the install banner until the installer has
// printed it, before it hooks anything.) A vector without a stub is left as it is.
INSTALLER_ONLY void installHook(uint8_t vector, InterruptHook hook, FarPointer& previous) {
    previous = dosGetVector(vector);
    for (uint8_t slot = 0; slot < hookSlotCount; ++slot) {
        if (hookedVectors[slot].vector != vector) continue;
        fillHookStack(hookedVectors[slot]);
        hookSlots[slot].previous = previous;
        hookSlots[slot].hook = hook;
        dosSetVector(vector, ownFarPointer(hookedVectors[slot].stub));
    }
}

INSTALLER_ONLY void forwardIdleCalls() {
    constexpr uint8_t idleVector = 0x28;
    idlePrevious = dosGetVector(idleVector);
    dosSetVector(idleVector, ownFarPointer(idleEntry));
}

// The watch's data first, then the vector (DOS 25h, the last call it does not see).
INSTALLER_ONLY void watchDosCalls(FarPointer inDos, uint8_t& functionInProgress) {
    constexpr uint8_t dosVector = 0x21;
    dosWatchInDos = inDos;
    dosWatchRecord = offsetOf(&functionInProgress);
    dosWatchPrevious = dosGetVector(dosVector);
    dosSetVector(dosVector, ownFarPointer(dosWatchEntry));
}

namespace {

// The other copy's program segment: PARLOTEX.COM has its ResidentHeader at offset 100h,
// where that copy's data lies at the offsets this copy's data has.
constexpr uint16_t headerParagraphsIntoProgram = 0x10;

// The other copy is this program when its hook entries are byte for byte this one's:
// they name the busy marks, the slots and the stacks by their addresses.
constexpr uint8_t comparedEntryBytes = 96;

INSTALLER_ONLY bool sameProgramAt(uint16_t program) {
    const auto* code = reinterpret_cast<const uint8_t*>(keyboardEntry);
    for (uint8_t at = 0; at < comparedEntryBytes; ++at) {
        if (peekByte(program, static_cast<uint16_t>(offsetOf(code) + at)) != code[at]) return false;
    }
    return true;
}

// True when it was taken.
INSTALLER_ONLY bool freeMark(uint16_t program, const uint8_t* mark) {
    const bool taken = peekByte(program, offsetOf(mark)) != 0;
    pokeByte(program, offsetOf(mark), 0);
    return taken;
}

}  // namespace

INSTALLER_ONLY bool freeHookStacksOf(uint16_t headerSegment) {
    const uint16_t program = static_cast<uint16_t>(headerSegment - headerParagraphsIntoProgram);
    if (!sameProgramAt(program)) return false;
    const bool taken = freeMark(program, &keyboardStackBusy) | freeMark(program, &equipmentStackBusy);
    const uint16_t keeper = offsetOf(&keyboardStackKeeper);
    pokeByte(program, keeper, 0);
    pokeByte(program, static_cast<uint16_t>(keeper + 1), 0);
    return taken;
}

void keepKeyboardStackWhile(const uint8_t* keeper) {  // one word, written at once
    keyboardStackKeeper = keeper == nullptr ? 0 : offsetOf(keeper);
}

// In the order of BuiltInHandler.
constexpr EntryStub builtInHandlers[] = {ignoreBreakHandler, ignoreBreakKeyHandler,
                                         failCriticalErrorHandler};

FarPointer builtInHandler(BuiltInHandler which) {
    return ownFarPointer(builtInHandlers[static_cast<uint8_t>(which)]);
}

// cli; xchg es:[4 × vector]; sti (the four bytes in one exchange)
FarPointer exchangeInterruptVector(uint8_t vector, FarPointer handler) {
    static_assert(sizeof(FarPointer) == 4);
    uint32_t address;
    __builtin_memcpy(&address, &handler, sizeof address);
    asm volatile("pushw %%es\n\tpushw $0\n\tpopw %%es\n\tcli\n\t"
                 "xchgl %0, %%es:(%1)\n\tsti\n\tpopw %%es"
                 : "+r"(address)
                 : "r"(static_cast<uint32_t>(vector) * 4u)
                 : "memory");
    FarPointer before;
    __builtin_memcpy(&before, &address, sizeof before);
    return before;
}
