// The virtual PC: a deterministic simulated PC and DOS, in-process, on which the system
// runs in tests. It models exactly what the system relies on (see each component's
// header) and reports anything else it is asked as a Fault instead of guessing.
//
// One Machine is current at a time (the platform services in services.h act on it).
// Programs are C++ functions run as DOS programs: each gets a program segment prefix,
// an environment block, its own handle table and, for program images with memory
// regions, its own copy of those regions mapped at its segment. A region copy is "live"
// (in the C++ objects themselves) only while that image's code runs; otherwise it rests
// in the machine's memory, where another program can reach it only through segment and
// offset, as on a real PC.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/virtualpc/bios_devices.h"
#include "platform/virtualpc/dos_kernel.h"
#include "platform/virtualpc/keyboard.h"
#include "platform/virtualpc/video.h"

namespace vpc {

// Something the system asked of the machine that a PC would not answer that way, or a
// test situation that would hang a real PC (a key read with no key left).
class Fault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `value` as `digits` upper-case hex digits, zero-padded ("0B8C"), for the texts of Faults.
std::string hex(unsigned value, int digits);

// The Fault of a service asked for a function the model does not have:
// "int 10h: function AX=1234h is not modelled".
Fault unmodelledFunction(const char* service, const Registers& regs);

// A piece of a program's memory: C++ objects the program's code uses directly.
struct MemoryRegion {
    void* data;
    std::size_t size;
};

// A program as the machine loads it. The regions are mapped one after another, each at a
// paragraph boundary, from offset 0 of the segment 10h paragraphs above the program
// segment prefix (where a .COM program's offset 100h lies).
struct ProgramImage {
    std::string name;
    std::function<void()> entry;
    std::vector<MemoryRegion> regions;
};

enum class ProgramEnd {
    exited,          // DOS 4Ch, or the entry returned (exit code 0)
    stayedResident,  // int 27h
    aborted,         // ended by DOS after a critical error answered Abort
};

struct ProgramOutcome {
    ProgramEnd how = ProgramEnd::exited;
    uint8_t exitCode = 0;
    uint32_t residentBytes = 0;  // bytes kept from the program segment prefix
    std::string output;          // $-text printed by the program (09h), "$" excluded
    uint16_t psp = 0;
    uint16_t imageSegment = 0;   // where the image's regions were mapped
};

// What the CPU did with its interrupt flag and stack, in order, for tests that check
// that interrupts are off only around stack switches.
struct CpuEvent {
    enum class Kind { interruptsOff, interruptsOn, stackSwitched, stackRestored };
    Kind kind;
    const uint8_t* stackTop;  // for stackSwitched: the top of the stack switched to
};

class Machine {
  public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& current();

    // Runs a program to its end. A program that stays resident keeps its regions mapped
    // and its hooks installed; the others are unloaded (their regions back to pristine).
    ProgramOutcome run(const ProgramImage& image, const std::string& commandTail = "",
                       const std::vector<std::string>& environment = {});

    // int n through the interrupt vector table, as a program's `int` instruction.
    void interrupt(uint8_t vector, Registers& regs);

    // Puts `service` behind the BIOS entry of `vector` (10h, 11h, 14h, 16h, 17h or 1Ah)
    // in place of the model's own device: a host backs the BIOS with real ones this way.
    // Hooks and the vector table are untouched; calls still reach it through them.
    void attachBiosService(uint8_t vector, std::function<void(Registers&)> service);

    // Memory, 1 MiB, with the regions of a running image live in their C++ objects.
    uint8_t peek(uint16_t segment, uint16_t offset) const;
    void poke(uint16_t segment, uint16_t offset, uint8_t value);
    FarPointer vector(uint8_t number) const;

    // The InDOS byte whose address DOS 34h reports, and the critical-error flag in the
    // byte before it (DOS 3.1 and later), set while DOS runs int 24h.
    void setInDos(uint8_t value);
    void setCriticalErrorFlag(uint8_t value);

    // The equipment word of the BIOS int 11h: 2 printers, 2 serial ports, 80x25 colour,
    // a floppy drive.
    static constexpr uint16_t equipmentWord = 0x8421;

    // The CPU: interrupt flag, the stack switches of runOnStack and their order.
    bool interruptsEnabled() const;
    const std::vector<CpuEvent>& cpuEvents() const;
    void clearCpuEvents();

    // The records tests read (CPU events, port accesses, DOS device output, speech
    // events, video calls), kept by default; a host that runs for hours turns them off.
    void keepRecords(bool on);
    const uint8_t* currentStackTop() const;  // null while on the program's own stack

    // Memory blocks as DOS keeps them: true while `segment` starts an allocated block
    // (an environment, a program), false once released (49h) or never allocated.
    bool isAllocated(uint16_t segment) const;

    // The active page as text, 25 lines of `columns` characters (code page 437 shown as
    // UTF-8), for failing tests.
    std::string screenText() const;

    Video video;
    Keyboard keyboard;
    Printer printers[2];
    SerialPort serialPorts[2];
    Timer timer;
    Ports ports;
    DosKernel dos;

    // --- used by the platform services (services.cpp); not for tests -------------------
    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vpc
