// The platform services of services.h on the virtual PC: the BIOS wrappers (each builds
// its registers as the real-mode wrapper does and goes through the interrupt vector
// table, so hooks and logs see the call as on a PC), the hook plumbing, memory and
// ports, and the DOS functions that belong to the machine rather than to the DOS kernel
// (those are in services_dos.cpp).
#include <cstring>
#include <string>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/machine_impl.h"

using vpc::Machine;

namespace {

Machine& machine() { return Machine::current(); }
Machine::Impl& impl() { return Machine::current().impl(); }

// Registers as a real-mode wrapper leaves them: AX as given, the rest zero, the flags
// as the CPU has them (bit 1 is always set on an x86).
Registers callRegisters(uint16_t ax) {
    Registers regs{};
    regs.ax = ax;
    regs.flags = static_cast<uint16_t>(0x0002 | (impl().interruptsEnabled ? flagInterrupt : 0));
    return regs;
}

// The registers go in by value, so a wrapper's own copy stays as built; whoever needs the answer
// must take the returned set, as videoGetCursor does.
Registers interrupt(uint8_t vector, Registers regs) {
    machine().interrupt(vector, regs);
    return regs;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Hook plumbing
// ---------------------------------------------------------------------------------------

void installHook(uint8_t vector, InterruptHook hook, FarPointer& previous) {
    // The old vector must be read before the next line replaces it, or the hook would chain to
    // itself. The entry is also given the address of this variable, not just its value.
    previous = dosGetVector(vector);
    dosSetVector(vector, impl().createHookEntry(vector, hook, &previous));
}

// Enters the handler at the given address without consulting the vector table, so a hook can pass
// a call to its predecessor without being entered again. The handler works on the caller's own
// registers, so its answers come back in them.
void callHandler(FarPointer handler, Registers& regs) {
    impl().dispatch(handler, regs, "far call with flags");
}

// The host's real stack never changes: body() is an ordinary call, and the switch exists only as
// the pushed stack top and the recorded events.
void runOnStack(uint8_t* stackTop, FarPointer& savedStack, void (*body)()) {
    Machine::Impl& m = impl();
    // The caller's SS:SP: a .COM program's stack lies at the top of its own segment.
    const uint16_t depth = static_cast<uint16_t>(m.stacks.size());
    // Each nested switch reports a stack 100h bytes lower: SP is FFE0h at depth 0 and FEE0h at
    // depth 1. The offset comes first in a FarPointer.
    savedStack = FarPointer{static_cast<uint16_t>(0xFFE0 - 0x100 * depth), m.currentPsp};

    // The restore sits in a destructor so that it also happens when body() is left by an
    // exception, such as the ProgramEndSignal of a program that exits there.
    struct Switch {
        Machine::Impl& m;
        Switch(Machine::Impl& impl, uint8_t* top) : m(impl) {
            m.setInterruptFlag(false);
            m.stacks.push_back(top);
            m.recordCpuEvent(vpc::CpuEvent{vpc::CpuEvent::Kind::stackSwitched, top});
            m.setInterruptFlag(true);
        }
        ~Switch() {
            m.setInterruptFlag(false);
            m.stacks.pop_back();
            m.recordCpuEvent(vpc::CpuEvent{vpc::CpuEvent::Kind::stackRestored, nullptr});
            // Interrupts are on after the restore even if they were off when runOnStack was
            // called.
            m.setInterruptFlag(true);
        }
        Switch(const Switch&) = delete;
        Switch& operator=(const Switch&) = delete;
    } onStack(m, stackTop);
    body();
}

// The virtual PC calls hooks on the caller's stack: there is no hook stack to keep.
void keepKeyboardStackWhile(const uint8_t*) {}
bool freeHookStacksOf(uint16_t) { return false; }

// Puts a handler in front of int 21h that notes the function number of a call and then hands it to
// the handler found there before. The byte behind functionInProgress is written on later calls, so
// it must outlive the watch.
void watchDosCalls(FarPointer inDos, uint8_t& functionInProgress) {
    Machine::Impl& m = impl();
    vpc::Process* const owner = m.running;
    const FarPointer previous = machine().vector(0x21);
    uint8_t* const record = &functionInProgress;
    const FarPointer address = m.entryAddressFor(owner);
    m.addHandler(address, "DOS call watch" + (owner != nullptr ? " of program " + owner->name : std::string()),
                 [&m, owner, inDos, record, previous](Registers& regs) {
                     {
                         // The scope closes before the call is passed on. The earlier handler
                         // therefore runs with the caller's image live again, not the watcher's,
                         // and finds the caller's objects in place.
                         vpc::RunningScope scope(m, owner);  // its state live
                         // Only a call arriving while the InDOS byte is 0 is noted. If AH=09h is
                         // recorded and a nested AH=2Ch comes in with the byte at 1, the record
                         // stays 09h.
                         if (m.machine.peek(inDos.segment, inDos.offset) == 0) *record = regs.ah();
                     }
                     m.dispatch(previous, regs, "passing on");
                 },
                 owner);
    m.setVector(0x21, address);
}

// Turns each int 28h into an int 16h call with AX set to idleCall, then passes the int 28h on.
// Going through vector 16h lets keyboard hooks see the idle moment.
void forwardIdleCalls() {
    constexpr uint8_t idleVector = 0x28;
    Machine::Impl& m = impl();
    vpc::Process* const owner = m.running;
    const FarPointer previous = machine().vector(idleVector);
    const FarPointer address = m.entryAddressFor(owner);
    m.addHandler(address, "idle call forwarder" + (owner != nullptr ? " of program " + owner->name : std::string()),
                 [&m, previous](Registers& regs) {
                     // The int 16h call gets its own copy, so whatever it answers cannot alter the
                     // registers the previous int 28h handler receives.
                     Registers call = regs;
                     call.ax = idleCall;
                     m.machine.interrupt(0x16, call);
                     m.dispatch(previous, regs, "passing on");
                 },
                 owner);
    m.setVector(idleVector, address);
}

FarPointer builtInHandler(BuiltInHandler which) {
    switch (which) {
        case BuiltInHandler::ignoreBreak: return FarPointer{0x0030, vpc::layout::dosCodeSegment};
        case BuiltInHandler::ignoreBreakKey: return FarPointer{0x0070, vpc::layout::dosCodeSegment};
        case BuiltInHandler::failCriticalError: return FarPointer{0x0040, vpc::layout::dosCodeSegment};
    }
    // Reached only when the argument holds a value outside the enumerators handled above.
    throw vpc::Fault("unknown built-in handler " + std::to_string(static_cast<int>(which)));
}

// ---------------------------------------------------------------------------------------
// CPU, memory and ports
// ---------------------------------------------------------------------------------------

void disableInterrupts() { impl().setInterruptFlag(false); }
void enableInterrupts() { impl().setInterruptFlag(true); }

uint8_t peekByte(uint16_t segment, uint16_t offset) { return machine().peek(segment, offset); }
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    machine().poke(segment, offset, value);
}

// Reads and replaces the vector with interrupts off, so that nothing can come between the two
// steps. Interrupts are on at return, whatever their state before.
FarPointer exchangeInterruptVector(uint8_t vector, FarPointer handler) {
    Machine::Impl& m = impl();
    m.setInterruptFlag(false);
    const FarPointer before = machine().vector(vector);
    m.setVector(vector, handler);
    m.setInterruptFlag(true);
    return before;
}

// Translates a host pointer into the address the object has in the simulated PC. With the image
// mapped at segment 0810h, an object at offset 24h yields 8124h.
uint32_t linearAddressOf(const void* object) {
    uint32_t offset = 0;
    const vpc::Process* owner = impl().regionOwnerOf(object, offset);
    if (owner == nullptr)
        throw vpc::Fault("linearAddressOf: the object lies in no region of the live program image");
    return owner->mappingStart() + offset;
}

uint16_t segmentOf(const void* paragraphAligned) {
    uint32_t offset = 0;
    const vpc::Process* owner = impl().regionOwnerOf(paragraphAligned, offset);
    if (owner == nullptr)
        throw vpc::Fault("segmentOf: the object lies in no region of the live program image");
    // A segment can only name multiples of 16 bytes. Offset 32 in an image at 0810h gives 0812h;
    // offset 36 has no segment of its own and is refused rather than rounded down.
    if (offset % 16 != 0)
        throw vpc::Fault("segmentOf: the object lies at offset " + std::to_string(offset) +
                         " of the image, not at a paragraph boundary");
    return static_cast<uint16_t>(owner->mappingSegment + offset / 16);
}

uint8_t portIn(uint16_t port) { return machine().ports.in(port, impl().interruptsEnabled); }
void portOut(uint16_t port, uint8_t value) {
    machine().ports.out(port, value, impl().interruptsEnabled);
}

// ---------------------------------------------------------------------------------------
// int 10h: video
// ---------------------------------------------------------------------------------------

void videoSetMode(uint8_t mode) { interrupt(0x10, callRegisters(makeWord(0x00, mode))); }

void videoSetCursorShape(uint8_t startLine, uint8_t endLine) {
    Registers regs = callRegisters(0x0100);
    regs.cx = makeWord(startLine, endLine);
    interrupt(0x10, regs);
}

void videoSetCursor(uint8_t page, uint8_t row, uint8_t column) {
    Registers regs = callRegisters(0x0200);
    regs.setBh(page);
    regs.dx = makeWord(row, column);
    interrupt(0x10, regs);
}

CursorState videoGetCursor(uint8_t page) {
    Registers regs = callRegisters(0x0300);
    regs.setBh(page);
    regs = interrupt(0x10, regs);
    return CursorState{regs.dh(), regs.dl(), regs.ch(), regs.cl()};
}

// Corners are packed row first: a window from 0,0 to 24,79 becomes CX=0000h and DX=184Fh. BH
// carries the attribute for the blanked lines, not a page number.
void videoScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                   uint8_t bottom, uint8_t right) {
    Registers regs = callRegisters(makeWord(0x06, lines));
    regs.setBh(attribute);
    regs.cx = makeWord(top, left);
    regs.dx = makeWord(bottom, right);
    interrupt(0x10, regs);
}

Cell videoReadCell(uint8_t page) {
    Registers regs = callRegisters(0x0800);
    regs.setBh(page);
    regs = interrupt(0x10, regs);
    return Cell{regs.al(), regs.ah()};
}

void videoWriteCell(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count) {
    Registers regs = callRegisters(makeWord(0x09, character));
    regs.bx = makeWord(page, attribute);
    regs.cx = count;
    interrupt(0x10, regs);
}

void videoTeletype(uint8_t character, uint8_t page, uint8_t color) {
    Registers regs = callRegisters(makeWord(0x0E, character));
    regs.bx = makeWord(page, color);
    interrupt(0x10, regs);
}

// The answer is spread over AL (mode), AH (columns) and BH (active page).
VideoState videoGetState() {
    const Registers regs = interrupt(0x10, callRegisters(0x0F00));
    return VideoState{regs.al(), regs.ah(), regs.bh()};
}

// ---------------------------------------------------------------------------------------
// int 11h, 14h, 16h, 17h, 1Ah
// ---------------------------------------------------------------------------------------

void equipmentInterrupt(Registers& regs) { machine().interrupt(0x11, regs); }

// The character goes out in AL and the port number in DX; the result is the status the service
// leaves in AH.
uint8_t serialSend(uint8_t port, uint8_t character) {
    Registers regs = callRegisters(makeWord(0x01, character));
    regs.dx = port;
    return interrupt(0x14, regs).ah();
}

void keyboardInterrupt(Registers& regs) { machine().interrupt(0x16, regs); }

uint8_t printerSend(uint8_t printer, uint8_t character) {
    Registers regs = callRegisters(makeWord(0x00, character));
    regs.dx = printer;
    return interrupt(0x17, regs).ah();
}

// Reads the counter straight from the BIOS data area, without int 1Ah, so hooks on that vector do
// not see it.
TickReading biosTickCount() {
    Machine::Impl& m = impl();
    const bool enabled = m.interruptsEnabled;
    // A tick between the two word reads could mix old and new halves: going from 0000FFFFh to
    // 00010000h, an old high word with a new low word would read as 0.
    m.setInterruptFlag(false);
    const TickReading reading{uint32_t(peekWord(biosDataSegment, 0x6E)) << 16 |
                                  peekWord(biosDataSegment, 0x6C),
                              peekByte(biosDataSegment, 0x70)};
    // Puts back the earlier flag instead of simply enabling, so a caller that had interrupts off
    // keeps them off.
    m.setInterruptFlag(enabled);
    return reading;
}

TickReading timerTicks() {
    const Registers regs = interrupt(0x1A, callRegisters(0x0000));
    return TickReading{uint32_t(regs.cx) << 16 | regs.dx, regs.al()};
}

// ---------------------------------------------------------------------------------------
// int 21h and 27h: the machine's part of DOS
// ---------------------------------------------------------------------------------------

void dosPrintText(const char* dollarText) {
    machine().dos.checkBreak(true);
    std::string text;
    for (std::size_t i = 0; dollarText[i] != '$'; ++i) {
        // The "$" may stand at index 65535 at the latest. The text is gathered completely before
        // anything is output, so this Fault leaves no partial text behind.
        if (i == 0xFFFF) throw vpc::Fault("DOS 09h: text without \"$\" in 64 KiB");
        text += dollarText[i];
    }
    Machine::Impl& m = impl();
    m.machine.dos.console += text;  // standard output, as handle writes to CON
    if (m.machine.dos.consoleOutput) m.machine.dos.consoleOutput(text);
    // The text is credited to the process DOS regards as current, which dosSetProcess can change,
    // and not necessarily to the one whose code is running.
    if (vpc::Process* process = m.processOf(m.currentPsp)) process->output += text;
    if (!m.machine.dos.consoleOnScreen) return;
    // Each character goes through the int 10h vector as teletype output, so video hooks see DOS
    // text too.
    for (const char character : text) {
        Registers regs = callRegisters(makeWord(0x0E, static_cast<uint8_t>(character)));
        regs.setBh(m.machine.video.activePage());
        interrupt(0x10, regs);
    }
}

void dosSetVector(uint8_t vector, FarPointer handler) { impl().setVector(vector, handler); }

FarPointer dosGetVector(uint8_t vector) { return machine().vector(vector); }

FarPointer dosInDosAddress() {
    return FarPointer{vpc::layout::inDosOffset, vpc::layout::dosDataSegment};
}

DosResult dosReleaseMemory(uint16_t segment) {
    Machine::Impl& m = impl();
    const auto block = m.blocks.find(segment);
    // Only environment blocks are ever given back by the programs run here.
    if (block == m.blocks.end() || !block->second.environment || segment == vpc::layout::shellEnvironment)
        return DosResult{dosInvalidBlock, 0, true};
    m.blocks.erase(block);
    return DosResult{0, 0, false};
}

// Does not return: endProgram leaves by throwing, so the C++ frames up to Machine::run unwind and
// their destructors run.
void dosExit(uint8_t exitCode) {
    impl().endProgram(vpc::ProgramEndSignal{vpc::ProgramEnd::exited, exitCode, 0}, "DOS 4Ch");
}

void dosSetProcess(uint16_t psp) {
    machine().dos.enterFunction(0x50);
    // The process number is held both here and in the DOS kernel; the two must change together.
    impl().currentPsp = psp;
    machine().dos.setCurrentProcess(psp);
}

uint16_t dosGetProcess() {
    machine().dos.enterFunction(0x51);
    return impl().currentPsp;
}

void dosStayResident(uint16_t bytesFromPsp) {
    impl().endProgram(vpc::ProgramEndSignal{vpc::ProgramEnd::stayedResident, 0, bytesFromPsp},
                      "int 27h");
}

// Points at offset 81h of the prefix, just past the length byte at 80h. The pointer leads into the
// machine's own memory, not to a copy.
const char* commandTail() {
    const vpc::Process& process = impl().runningOrCurrent();
    return reinterpret_cast<const char*>(&impl().memory[vpc::Machine::Impl::linear(process.psp, 0x81)]);
}

// The word at offset 2 of the prefix is the first segment past the program's memory. With A000h
// there and a prefix at 0800h, 9800h paragraphs make 622592 bytes, hence the 32-bit result.
uint32_t programMemoryBytes() {
    const vpc::Process& process = impl().runningOrCurrent();
    return uint32_t(static_cast<uint16_t>(peekWord(process.psp, 0x02) - process.psp)) * 16;
}

// Reads the word at 2Ch of the prefix. dosReleaseMemory does not clear it, so the segment returned
// may already have been given back.
uint16_t environmentSegment() {
    const vpc::Process& process = impl().runningOrCurrent();
    return peekWord(process.psp, 0x2C);
}
