// The inside of the virtual PC's Machine, shared by machine.cpp and services.cpp: memory
// and its blocks, processes and their program images, which image is live, the handler
// registry behind the interrupt vector table, and the CPU's interrupt flag and stacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/virtualpc/machine.h"

namespace vpc {

// Thrown by dosExit, dosStayResident and a critical error answered Abort; caught in
// Machine::run, which ends the program. Not a std::exception, so nothing else catches it.
struct ProgramEndSignal {
    ProgramEnd how;
    uint8_t exitCode;
    uint32_t residentBytes;
};

// Fixed places of the machine.
namespace layout {
constexpr uint16_t biosSegment = 0xF000;          // BIOS ROM: its service entries
constexpr uint16_t dosDataSegment = 0x0100;       // DOS data: the InDOS byte
constexpr uint16_t inDosOffset = 0x0321;
constexpr uint16_t dosCodeSegment = 0x0200;       // DOS code: its small handlers
constexpr uint16_t shellPsp = 0x0700;             // COMMAND.COM, the parent of programs
constexpr uint16_t shellEnvironment = 0x0600;
constexpr uint16_t firstProgramSegment = 0x0800;  // where programs are loaded
constexpr uint16_t memoryTop = 0xA000;            // 640 KiB of conventional memory
constexpr uint16_t hostStubSegment = 0xC800;      // entries of hooks installed by tests
constexpr uint32_t memoryBytes = 0x100000;
constexpr uint8_t releasedFill = 0xCC;            // what memory given back to DOS holds
}  // namespace layout

struct Process {
    uint16_t psp = 0;
    uint16_t parentPsp = 0;
    uint16_t environment = 0;
    std::string name;
    std::vector<MemoryRegion> regions;
    std::vector<uint32_t> regionOffsets;  // from the start of the mapping
    uint16_t mappingSegment = 0;
    uint32_t mappingBytes = 0;
    uint32_t keptBytesOfMapping = 0;      // all of it, until it stays resident
    bool resident = false;
    bool ended = false;
    std::string output;

    uint32_t mappingStart() const { return uint32_t(mappingSegment) * 16; }
};

struct MemoryBlock {
    uint16_t paragraphs = 0;
    uint16_t ownerPsp = 0;
    bool environment = false;
};

struct Machine::Impl {
    explicit Impl(Machine& machine);

    Machine& machine;
    Machine* previousMachine = nullptr;  // current again when this one goes
    std::vector<uint8_t> memory;
    std::map<uint16_t, MemoryBlock> blocks;  // by segment
    std::map<const void*, std::vector<uint8_t>> pristine;  // first bytes seen of a region

    std::vector<std::unique_ptr<Process>> processes;
    Process* live = nullptr;     // whose regions the C++ objects hold
    Process* running = nullptr;  // whose code runs right now (null: the test's own)
    int runDepth = 0;
    uint16_t currentPsp = layout::shellPsp;

    struct Handler {
        std::string name;
        std::function<void(Registers&)> call;
        Process* owner = nullptr;  // hook entries of a program
    };
    std::map<uint32_t, Handler> handlers;  // by segment << 16 | offset
    unsigned hostStubs = 0;

    bool interruptsEnabled = true;
    std::vector<CpuEvent> cpuEvents;
    bool recordCpuEvents = true;
    void recordCpuEvent(CpuEvent event) {
        if (recordCpuEvents) cpuEvents.push_back(event);
    }
    std::vector<const uint8_t*> stacks;  // tops of the stacks switched to, innermost last

    // --- memory ---------------------------------------------------------------------
    static uint32_t linear(uint16_t segment, uint16_t offset);
    uint8_t* liveByte(uint32_t address) const;  // in the live image's C++ objects, or null
    uint16_t allocate(uint32_t paragraphs, uint16_t ownerPsp, bool environment);
    void releaseBlocksOf(uint16_t psp);
    uint16_t nextFreeSegment() const;
    void writeBytes(uint32_t address, const void* bytes, std::size_t count);
    void writeWord(uint32_t address, uint16_t value);

    // --- processes and live images --------------------------------------------------
    Process& createProcess(const ProgramImage& image, const std::string& tail,
                           const std::vector<std::string>& environment);
    uint16_t writeEnvironment(const std::vector<std::string>& strings,
                              const std::string& programName, uint16_t ownerPsp);
    void writePsp(const Process& process, const std::string& tail);
    void mapImage(Process& process);
    void makeLive(Process* process);  // saves the live one, loads `process` (may be null)
    void saveLive();
    void stayResident(Process& process, uint32_t residentBytes);
    void restoreDosVectors(const Process& process);  // int 23h and 24h from the prefix
    void endProcess(Process& process);
    Process* processOf(uint16_t psp) const;
    Process& runningOrCurrent() const;
    const Process* regionOwnerOf(const void* pointer, uint32_t& offset) const;

    // --- handlers -------------------------------------------------------------------
    static uint32_t key(FarPointer address) { return uint32_t(address.segment) << 16 | address.offset; }
    void addHandler(FarPointer address, std::string name, std::function<void(Registers&)> call,
                    Process* owner = nullptr);
    void dispatch(FarPointer address, Registers& regs, const char* how);
    FarPointer entryAddressFor(Process* owner);  // where the next entry of `owner` lies
    FarPointer createHookEntry(uint8_t vector, InterruptHook hook, FarPointer* previous);
    void dosInterrupt(Registers& regs);  // int 21h: a program's own DOS call
    void waitForConsoleKey(bool idleCalls);
    Registers consoleRequest(uint8_t keyFunction);
    void callHookEntry(Process* owner, InterruptHook hook, FarPointer* previous,
                       Registers& regs);
    void installBuiltIns();
    void setVector(uint8_t vector, FarPointer handler);
    uint8_t criticalError(uint8_t drive, uint8_t errorCode);
    [[noreturn]] void endProgram(ProgramEndSignal signal, const char* what);

    // --- cpu ------------------------------------------------------------------------
    void setInterruptFlag(bool enabled);
};

// While it lives, `process` is live and its code is the running code; afterwards (also
// when an exception unwinds) the previous image is live again.
class RunningScope {
  public:
    RunningScope(Machine::Impl& impl, Process* process);
    ~RunningScope();
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

  private:
    Machine::Impl& impl_;
    Process* previousLive_;
    Process* previousRunning_;
};

}  // namespace vpc
