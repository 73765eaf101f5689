// The virtual PC's machine core: memory, processes and their live images, the interrupt
// vector table and the handlers behind it.
#include "platform/virtualpc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/virtualpc/machine_impl.h"

namespace vpc {

namespace {

// The machine that current() returns. Each machine remembers the one before it, so they nest like
// a stack.
Machine* currentMachine = nullptr;

std::string farText(FarPointer address) {
    return hex(address.segment, 4) + ":" + hex(address.offset, 4);
}

// Rounds up to whole 16-byte paragraphs: 101h bytes take 11h.
uint32_t paragraphsFor(uint32_t bytes) { return (bytes + 15) / 16; }

const std::vector<std::string> defaultEnvironment = {"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"};

// The BIOS services and where a PC's ROM has their entries.
struct BiosEntry {
    uint8_t vector;
    uint16_t offset;
    const char* name;
};
// The order must match the `services` array in installBuiltIns, which pairs the two by index.
constexpr BiosEntry biosEntries[] = {
    {0x10, 0xF065, "BIOS video"},
    {0x11, 0xF84D, "BIOS equipment list"},
    {0x14, 0xE739, "BIOS serial"},
    {0x16, 0xE82E, "BIOS keyboard"},
    {0x17, 0xEFD2, "BIOS printer"},
    {0x1A, 0xFE6E, "BIOS time of day"},
};

// DOS's own small handlers.
constexpr FarPointer dosBreakHandler{0x0010, layout::dosCodeSegment};
constexpr FarPointer dosCriticalErrorHandler{0x0020, layout::dosCodeSegment};
// installBuiltIns registers this handler and the two after it but points no vector at them; they
// answer only once something sets a vector to their address.
constexpr FarPointer ignoreBreakHandler{0x0030, layout::dosCodeSegment};
constexpr FarPointer failCriticalErrorHandler{0x0040, layout::dosCodeSegment};
constexpr FarPointer ignoreBreakKeyHandler{0x0070, layout::dosCodeSegment};
constexpr FarPointer dosBreakKeyHandler{0x0050, layout::dosCodeSegment};
constexpr FarPointer dosEntry{0x0060, layout::dosCodeSegment};
constexpr FarPointer dosIdleHandler{0x0080, layout::dosCodeSegment};

// Vectors a program's prefix keeps and DOS restores at its end.
struct SavedVector {
    uint8_t vector;
    uint8_t pspOffset;
};
// Int 23h (Ctrl-Break) is kept at offset 0Eh of the prefix and int 24h (critical error) at 12h.
// writePsp fills these places and restoreDosVectors reads them back.
constexpr SavedVector savedDosVectors[] = {{0x23, 0x0E}, {0x24, 0x12}};

// Answers an int 24h handler gives in AL. Fail is also the highest answer criticalError accepts.
constexpr uint8_t criticalAbort = 2;
constexpr uint8_t criticalFail = 3;

}  // namespace

// Pads with zeros to at least `digits`; a longer value is not cut.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

Fault unmodelledFunction(const char* service, const Registers& regs) {
    return Fault(std::string(service) + ": function AX=" + hex(regs.ax, 4) + "h is not modelled");
}

// ---------------------------------------------------------------------------------------
// Machine
// ---------------------------------------------------------------------------------------

Machine::Machine() : keyboard(*this), impl_(std::make_unique<Impl>(*this)) {
    impl_->previousMachine = currentMachine;
    currentMachine = this;
    impl_->installBuiltIns();
    // The DOS kernel reaches the rest of the machine through these callbacks. They capture `this`,
    // so they hold only as long as the machine stays at its address.
    dos.criticalErrorHandler = [this](uint8_t drive, uint8_t errorCode) {
        return impl_->criticalError(drive, errorCode);
    };
    dos.biosBreakFlag = [this](bool clear) {
        // The answer is the flag as it was before any clearing, so a caller can test and clear it
        // in one call.
        const uint8_t flags = peek(biosDataSegment, biosBreakFlagOffset);
        if (clear) poke(biosDataSegment, biosBreakFlagOffset, static_cast<uint8_t>(flags & ~biosBreakFlag));
        return (flags & biosBreakFlag) != 0;
    };
    dos.breakInterrupt = [this] {
        Registers regs{};
        // Bit 1 of the flags register is always set on an x86; every other flag, the interrupt
        // flag among them, starts clear.
        regs.flags = 0x0002;
        interrupt(0x23, regs);
    };
    dos.abortProgram = [this] {
        impl_->endProgram(ProgramEndSignal{ProgramEnd::aborted, 0, 0}, "critical error answered Abort");
    };
    // The shell is the process every top-level program returns to, so it must exist before the
    // first run().
    dos.createProcess(layout::shellPsp);
    dos.setCurrentProcess(layout::shellPsp);
}

Machine::~Machine() {
    // Every region back to the bytes it had before this machine saw it, so that the next
    // test starts from the program's initial state.
    for (auto& [data, bytes] : impl_->pristine)
        std::memcpy(const_cast<void*>(data), bytes.data(), bytes.size());
    if (currentMachine == this) currentMachine = impl_->previousMachine;
}

Machine& Machine::current() {
    if (currentMachine == nullptr) throw Fault("no virtual PC exists: a test must create a vpc::Machine");
    return *currentMachine;
}

namespace {

constexpr uint32_t biosTickCountAddress = 0x46C;  // 0040:006Ch, four bytes
constexpr uint32_t biosMidnightFlagAddress = 0x470;

}  // namespace

// Looks in three places in turn: the BIOS tick count and midnight flag come from the timer, an
// address inside the live image from the program's own variables, and the rest from the memory
// array. For 46Eh the tick count is shifted right by 16, which gives its third byte.
uint8_t Machine::peek(uint16_t segment, uint16_t offset) const {
    const uint32_t address = Impl::linear(segment, offset);
    if (address >= biosTickCountAddress && address < biosMidnightFlagAddress)
        return static_cast<uint8_t>(timer.ticks() >> (8 * (address - biosTickCountAddress)));
    if (address == biosMidnightFlagAddress) return timer.midnightFlag() ? 1 : 0;
    if (const uint8_t* byte = impl_->liveByte(address)) return *byte;
    return impl_->memory[address];
}

// A write into the live image goes to the program's real variables. The copy in the memory array
// is stale until saveLive, so writing there instead would be lost.
void Machine::poke(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t address = Impl::linear(segment, offset);
    if (uint8_t* byte = impl_->liveByte(address))
        *byte = value;
    else
        impl_->memory[address] = value;
}

FarPointer Machine::vector(uint8_t number) const {
    // Each vector takes four bytes, offset word first and then segment, low byte first in each:
    // int 21h lies at 84h.
    const uint16_t at = static_cast<uint16_t>(number * 4u);
    return FarPointer{makeWord(peek(0, at + 1), peek(0, at)),
                      makeWord(peek(0, at + 3), peek(0, at + 2))};
}

void Machine::setInDos(uint8_t value) { poke(layout::dosDataSegment, layout::inDosOffset, value); }
void Machine::setCriticalErrorFlag(uint8_t value) {
    // The critical error flag is the byte just below InDOS.
    poke(layout::dosDataSegment, layout::inDosOffset - 1, value);
}

bool Machine::interruptsEnabled() const { return impl_->interruptsEnabled; }
const std::vector<CpuEvent>& Machine::cpuEvents() const { return impl_->cpuEvents; }
void Machine::clearCpuEvents() { impl_->cpuEvents.clear(); }

void Machine::keepRecords(bool on) {
    impl_->recordCpuEvents = on;
    ports.logging = on;
    dos.keepDeviceOutput = on;
    dos.speech.recording = on;
    video.logging = on;
}
const uint8_t* Machine::currentStackTop() const {
    return impl_->stacks.empty() ? nullptr : impl_->stacks.back();
}

bool Machine::isAllocated(uint16_t segment) const { return impl_->blocks.count(segment) != 0; }

// Reads the vector from memory at each call, so a change to the table counts from the next
// interrupt. The handler's answer comes back in `regs`.
void Machine::interrupt(uint8_t vector, Registers& regs) {
    const FarPointer handler = this->vector(vector);
    const std::string how = "int " + hex(vector, 2) + "h";
    impl_->dispatch(handler, regs, how.c_str());
}

void Machine::attachBiosService(uint8_t vector, std::function<void(Registers&)> service) {
    for (const BiosEntry& entry : biosEntries)
        if (entry.vector == vector) {
            // Replaces the handler behind the ROM address and leaves the vector alone, so hooks
            // that pass on to that address reach the new service as well.
            impl_->addHandler(FarPointer{entry.offset, layout::biosSegment}, entry.name,
                              std::move(service));
            return;
        }
    throw Fault("int " + hex(vector, 2) + "h is no BIOS service of the machine");
}

std::string Machine::screenText() const {
    std::string text;
    for (uint8_t row = 0; row < Video::rows; ++row) {
        text += video.rowText(video.activePage(), row);
        text += '\n';
    }
    return text;
}

// Loads the image, runs its entry and cleans up by how it ended: a ProgramEndSignal carries an
// explicit end, a plain return leaves the defaults in `outcome`, and any other exception removes
// the process and travels on. A resident program keeps its process and blocks; otherwise
// endProcess releases them.
ProgramOutcome Machine::run(const ProgramImage& image, const std::string& commandTail,
                            const std::vector<std::string>& environment) {
    Impl& m = *impl_;
    Process& process = m.createProcess(image, commandTail, environment);
    ProgramOutcome outcome;
    outcome.psp = process.psp;
    outcome.imageSegment = process.mappingSegment;

    dos.createProcess(process.psp);
    dos.setCurrentProcess(process.psp);
    m.currentPsp = process.psp;

    Process* const previousLive = m.live;
    // Tells endProgram that a run() is there to catch its signal; each way out of the try must
    // count it down again.
    ++m.runDepth;
    try {
        // The scope closes before any catch block runs, so the handlers below already find the
        // outer program running and its image live again.
        RunningScope scope(m, &process);
        if (image.entry) image.entry();
    } catch (const ProgramEndSignal& end) {
        outcome.how = end.how;
        outcome.exitCode = end.exitCode;
        outcome.residentBytes = end.residentBytes;
    } catch (...) {
        --m.runDepth;
        m.endProcess(process);
        if (previousLive != nullptr) m.makeLive(previousLive);
        throw;
    }
    --m.runDepth;

    outcome.output = process.output;
    if (outcome.how == ProgramEnd::stayedResident) {
        // The image stays live when nothing else was, so tests can look at its state.
        m.stayResident(process, outcome.residentBytes);
        // Does nothing when the scope has already brought this image back.
        if (previousLive != nullptr) m.makeLive(previousLive);
        else m.makeLive(&process);
        // endProcess does this for a program that ends; a resident one skips that call, so control
        // goes back to the parent here.
        m.currentPsp = process.parentPsp;
        dos.setCurrentProcess(process.parentPsp);
    } else {
        m.endProcess(process);
        if (previousLive != nullptr) m.makeLive(previousLive);
    }
    return outcome;
}

// ---------------------------------------------------------------------------------------
// Impl: memory
// ---------------------------------------------------------------------------------------

Machine::Impl::Impl(Machine& owner) : machine(owner), memory(layout::memoryBytes, 0) {
    // The shell's environment (20h paragraphs, 512 bytes) and prefix (10h paragraphs, 256 bytes)
    // count as allocated from the start, though no Process stands behind them.
    blocks[layout::shellEnvironment] = MemoryBlock{0x20, layout::shellPsp, true};
    blocks[layout::shellPsp] = MemoryBlock{0x10, layout::shellPsp, false};
}

// 0040:006C becomes 46Ch. An address past the end wraps round to the start; the mask needs
// memoryBytes to be a power of two.
uint32_t Machine::Impl::linear(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) * 16 + offset) & (layout::memoryBytes - 1);
}

// The host address behind a linear address, or null when no image is live, the address lies beyond
// the part a resident program kept, or it falls in the padding between two regions. The caller
// then uses the memory array.
uint8_t* Machine::Impl::liveByte(uint32_t address) const {
    if (live == nullptr) return nullptr;
    const uint32_t start = live->mappingStart();
    if (address < start || address >= start + live->keptBytesOfMapping) return nullptr;
    const uint32_t at = address - start;
    for (std::size_t i = 0; i < live->regions.size(); ++i) {
        const uint32_t from = live->regionOffsets[i];
        if (at >= from && at < from + live->regions[i].size)
            return static_cast<uint8_t*>(live->regions[i].data) + (at - from);
    }
    return nullptr;
}

// Writes the memory array directly, past any live image, and checks no range: the caller keeps
// address and count inside memory. writeWord works the same way, low byte first.
void Machine::Impl::writeBytes(uint32_t address, const void* bytes, std::size_t count) {
    std::memcpy(&memory[address], bytes, count);
}

void Machine::Impl::writeWord(uint32_t address, uint16_t value) {
    memory[address] = lowByte(value);
    memory[address + 1] = highByte(value);
}

// The segment after the highest block in the program area. A hole below that block is not used
// again until the blocks above it are gone.
uint16_t Machine::Impl::nextFreeSegment() const {
    uint32_t next = layout::firstProgramSegment;
    for (const auto& [segment, block] : blocks)
        if (segment >= layout::firstProgramSegment)
            next = std::max(next, uint32_t(segment) + block.paragraphs);
    return static_cast<uint16_t>(next);
}

// Records the block but leaves the memory under it as it was. Running past memoryTop is a Fault,
// not a DOS error code.
uint16_t Machine::Impl::allocate(uint32_t paragraphs, uint16_t ownerPsp, bool environment) {
    const uint16_t segment = nextFreeSegment();
    if (uint32_t(segment) + paragraphs > layout::memoryTop)
        throw Fault("out of conventional memory: " + std::to_string(paragraphs) +
                    " paragraphs asked at segment " + hex(segment, 4));
    blocks[segment] = MemoryBlock{static_cast<uint16_t>(paragraphs), ownerPsp, environment};
    return segment;
}

void Machine::Impl::releaseBlocksOf(uint16_t psp) {
    for (auto it = blocks.begin(); it != blocks.end();)
        it = it->second.ownerPsp == psp ? blocks.erase(it) : std::next(it);
}

// ---------------------------------------------------------------------------------------
// Impl: processes and live images
// ---------------------------------------------------------------------------------------

Process& Machine::Impl::createProcess(const ProgramImage& image, const std::string& tail,
                                      const std::vector<std::string>& environment) {
    // The tail area is 128 bytes from offset 80h of the prefix: a count byte, up to 126 characters
    // and the closing CR.
    if (tail.size() > 126)
        throw Fault("command tail of " + std::to_string(tail.size()) +
                    " characters: DOS takes at most 126");
    auto process = std::make_unique<Process>();
    process->name = image.name;
    process->regions = image.regions;
    process->parentPsp = currentPsp;
    uint32_t offset = 0;
    for (const MemoryRegion& region : image.regions) {
        // Each region starts on a paragraph: regions of 20 and 5 bytes lie at offsets 0 and 32,
        // and the mapping is 48 bytes long.
        process->regionOffsets.push_back(offset);
        offset = paragraphsFor(offset + static_cast<uint32_t>(region.size)) * 16;
    }
    process->mappingBytes = offset;
    // The whole image is kept until stayResident cuts it.
    process->keptBytesOfMapping = offset;

    // Environment first, then the program's block: the prefix and the image after it.
    const uint32_t programParagraphs = 0x10 + paragraphsFor(offset);
    const uint16_t environmentSegment =
        writeEnvironment(environment.empty() ? defaultEnvironment : environment, image.name, 0);
    // Both blocks are allocated with owner 0, because the prefix's segment is known only now. The
    // owner is filled in below, and releaseBlocksOf later finds the blocks by it.
    process->psp = allocate(programParagraphs, 0, false);
    process->environment = environmentSegment;
    blocks[environmentSegment].ownerPsp = process->psp;
    blocks[process->psp].ownerPsp = process->psp;
    // The image begins 100h bytes after the prefix, as a COM program's does.
    process->mappingSegment = static_cast<uint16_t>(process->psp + 0x10);

    writePsp(*process, tail);
    mapImage(*process);
    // The list holds pointers, so references to a Process stay good as more are added; the local
    // pointer is empty after the move.
    processes.push_back(std::move(process));
    return *processes.back();
}

// Builds the whole block before allocating, so a bad string leaves nothing behind. For "A=1" and
// the program GAME it holds "A=1", 0, 0, 1, 0, "C:\GAME.COM", 0: 19 bytes, so two paragraphs.
uint16_t Machine::Impl::writeEnvironment(const std::vector<std::string>& strings,
                                         const std::string& programName, uint16_t ownerPsp) {
    std::string block;
    for (const std::string& entry : strings) {
        if (entry.find('=') == std::string::npos)
            throw Fault("environment string \"" + entry + "\" has no \"=\"");
        block += entry;
        block += '\0';
    }
    // A second zero byte ends the list of strings.
    block += '\0';
    // DOS 3+: a word count of strings that follow, then the program's path.
    std::string path = "C:\\" + (programName.empty() ? std::string("PROGRAM") : programName);
    if (path.find('.') == std::string::npos) path += ".COM";
    block += '\x01';
    block += '\0';
    block += path;
    block += '\0';
    if (block.size() > 0x8000) throw Fault("environment of more than 32 KiB");
    const uint16_t segment = allocate(paragraphsFor(static_cast<uint32_t>(block.size())), ownerPsp, true);
    writeBytes(linear(segment, 0), block.data(), block.size());
    return segment;
}

void Machine::Impl::writePsp(const Process& process, const std::string& tail) {
    const uint32_t psp = linear(process.psp, 0);
    // The block may hold what an earlier program left, so the prefix is cleared before its fields
    // are written.
    std::memset(&memory[psp], 0, 256);
    memory[psp + 0x00] = 0xCD;  // int 20h
    memory[psp + 0x01] = 0x20;
    // The segment just past the memory a program may use.
    writeWord(psp + 0x02, layout::memoryTop);
    // The Ctrl-Break and critical-error vectors at the start, which DOS puts back when
    // the program ends, whatever the program set them to.
    for (const SavedVector& saved : savedDosVectors)
        std::memcpy(&memory[psp + saved.pspOffset], &memory[saved.vector * 4u], 4);
    writeWord(psp + 0x16, process.parentPsp);
    writeWord(psp + 0x2C, process.environment);
    memory[psp + 0x80] = static_cast<uint8_t>(tail.size());
    writeBytes(psp + 0x81, tail.data(), tail.size());
    // The CR ends the tail but is not part of the count at 80h.
    memory[psp + 0x81 + tail.size()] = 0x0D;
}

void Machine::Impl::mapImage(Process& process) {
    for (std::size_t i = 0; i < process.regions.size(); ++i) {
        const MemoryRegion& region = process.regions[i];
        // The first time a region is seen, its bytes are saved as the program's initial state. A
        // later run is loaded from that copy and not from what an earlier run left in the
        // variables. Regions are told apart by address, so their size must not change.
        auto [it, first] = pristine.try_emplace(region.data);
        if (first) {
            const auto* bytes = static_cast<const uint8_t*>(region.data);
            it->second.assign(bytes, bytes + region.size);
        } else if (it->second.size() != region.size) {
            throw Fault("region of program " + process.name + " changed its size from " +
                        std::to_string(it->second.size()) + " to " + std::to_string(region.size));
        }
        // Only the memory array gets the image here; makeLive copies it into the real variables
        // when the program runs.
        writeBytes(process.mappingStart() + process.regionOffsets[i], it->second.data(),
                   region.size);
    }
}

// Copies the live image's variables back to the memory array, leaving out what lies beyond the
// kept part, since that memory may belong to another program by now.
void Machine::Impl::saveLive() {
    if (live == nullptr) return;
    for (std::size_t i = 0; i < live->regions.size(); ++i) {
        const uint32_t from = live->regionOffsets[i];
        if (from >= live->keptBytesOfMapping) continue;
        const std::size_t count =
            std::min<std::size_t>(live->regions[i].size, live->keptBytesOfMapping - from);
        writeBytes(live->mappingStart() + from, live->regions[i].data, count);
    }
}

// Programs are compiled into the host, so each has just one set of real variables. The outgoing
// image is saved before the new one is copied in; otherwise its changes would be lost, and two
// processes of the same program share those very bytes.
void Machine::Impl::makeLive(Process* process) {
    if (process == live) return;
    saveLive();
    live = process;
    if (process == nullptr) return;
    // What lies beyond the kept part of a resident image was given back to DOS.
    for (std::size_t i = 0; i < process->regions.size(); ++i) {
        auto* data = static_cast<uint8_t*>(process->regions[i].data);
        const uint32_t from = process->regionOffsets[i];
        const std::size_t size = process->regions[i].size;
        // For a region of 100h bytes at offset 80h with C0h bytes of the image kept, 40h bytes
        // come back from memory and the other C0h become filler.
        const std::size_t kept =
            from >= process->keptBytesOfMapping
                ? 0
                : std::min<std::size_t>(size, process->keptBytesOfMapping - from);
        std::memcpy(data, &memory[process->mappingStart() + from], kept);
        std::memset(data + kept, layout::releasedFill, size - kept);
    }
}

// Copies directly within the memory array, so the prefix must still be intact: call it before the
// process's blocks are released.
void Machine::Impl::restoreDosVectors(const Process& process) {
    const uint32_t psp = linear(process.psp, 0);
    for (const SavedVector& saved : savedDosVectors)
        std::memcpy(&memory[saved.vector * 4u], &memory[psp + saved.pspOffset], 4);
}

void Machine::Impl::stayResident(Process& process, uint32_t residentBytes) {
    restoreDosVectors(process);
    process.resident = true;
    // `residentBytes` counts from the prefix, whose first 100h bytes are not part of the image:
    // 500h keeps 400h of the mapping and 50h paragraphs. The block never shrinks below the prefix
    // itself.
    const uint32_t keptOfMapping = residentBytes > 0x100 ? residentBytes - 0x100 : 0;
    process.keptBytesOfMapping = std::min(process.mappingBytes, keptOfMapping);
    blocks[process.psp].paragraphs =
        static_cast<uint16_t>(std::max<uint32_t>(paragraphsFor(residentBytes), 0x10));
    // The part given back loses its C++ state too: a resident part that relies on
    // installer data beyond what it keeps finds filler there.
    if (live == &process) {
        Process* const self = live;
        // Saves only the part kept, as the limit is already cut. `live` is then cleared because
        // makeLive returns at once for an image that is live already, and the filler would never
        // be written.
        saveLive();
        live = nullptr;
        makeLive(self);
    }
}

// The vectors come first, since they are read from the prefix that is released below.
void Machine::Impl::endProcess(Process& process) {
    restoreDosVectors(process);
    // The ended program's variables are dropped without being saved.
    if (live == &process) live = nullptr;
    // Makes dispatch refuse the program's leftover handlers and keeps RunningScope from bringing
    // its image back.
    process.ended = true;
    releaseBlocksOf(process.psp);
    machine.dos.endProcess(process.psp);
    currentPsp = process.parentPsp;
    machine.dos.setCurrentProcess(process.parentPsp);
}

Process* Machine::Impl::processOf(uint16_t psp) const {
    for (const auto& process : processes)
        if (process->psp == psp && !process->ended) return process.get();
    return nullptr;
}

// While a program or its hook runs, that is the answer. In a test's own code `running` is null,
// and the process of the current PSP stands in.
Process& Machine::Impl::runningOrCurrent() const {
    if (running != nullptr) return *running;
    if (Process* process = processOf(currentPsp)) return *process;
    throw Fault("no program is running: the prefix of PSP " + hex(currentPsp, 4) +
                " belongs to no program image");
}

// Turns a host pointer into an offset in the live image; images that are not live are not
// searched. `offset` is set only when a region matches.
const Process* Machine::Impl::regionOwnerOf(const void* pointer, uint32_t& offset) const {
    if (live == nullptr) return nullptr;
    const auto* p = static_cast<const uint8_t*>(pointer);
    for (std::size_t i = 0; i < live->regions.size(); ++i) {
        const auto* data = static_cast<const uint8_t*>(live->regions[i].data);
        // One past the end counts: the end of a buffer is an address too.
        if (p >= data && p <= data + live->regions[i].size) {
            offset = live->regionOffsets[i] + static_cast<uint32_t>(p - data);
            return live;
        }
    }
    return nullptr;
}

RunningScope::RunningScope(Machine::Impl& impl, Process* process)
    : impl_(impl), previousLive_(impl.live), previousRunning_(impl.running) {
    // A null process, as for a test's own hook, leaves the live image where it is and only clears
    // `running`.
    if (process != nullptr) impl_.makeLive(process);
    impl_.running = process;
}

RunningScope::~RunningScope() {
    impl_.running = previousRunning_;
    // The earlier program may have ended inside the scope, and then its image must not come back.
    // With no earlier image the present one stays live, which run() relies on for its result.
    if (previousLive_ != nullptr && !previousLive_->ended) impl_.makeLive(previousLive_);
}

// ---------------------------------------------------------------------------------------
// Impl: handlers
// ---------------------------------------------------------------------------------------

void Machine::Impl::addHandler(FarPointer address, std::string name,
                               std::function<void(Registers&)> call, Process* owner) {
    // A handler already at the address is replaced. A null owner means that no program's end can
    // make it invalid.
    handlers[key(address)] = Handler{std::move(name), std::move(call), owner};
}

// The one way to a handler, for interrupts and for hooks that pass on. An address without a
// handler, or one whose program has ended, is a Fault naming the call, where a real PC would run
// whatever bytes lie there.
void Machine::Impl::dispatch(FarPointer address, Registers& regs, const char* how) {
    const auto it = handlers.find(key(address));
    if (it == handlers.end())
        throw Fault(std::string(how) + " with AX=" + hex(regs.ax, 4) + "h: no handler at " +
                    farText(address));
    if (it->second.owner != nullptr && it->second.owner->ended)
        throw Fault(std::string(how) + " with AX=" + hex(regs.ax, 4) + "h reaches " +
                    it->second.name + " at " + farText(address) + ", whose program " +
                    it->second.owner->name + " has ended");
    const std::function<void(Registers&)> call = it->second.call;  // may be replaced meanwhile
    call(regs);
}

// The entry stubs of a program lie after its image; those of a test's own hooks in a
// segment of their own.
FarPointer Machine::Impl::entryAddressFor(Process* owner) {
    if (owner == nullptr) {
        // Stubs are 16 bytes apart, so each hook has an address of its own.
        return FarPointer{static_cast<uint16_t>(16 * hostStubs++), layout::hostStubSegment};
    }
    unsigned count = 0;
    // Counts the program's handlers so far to find its next stub. With an image of 400h bytes and
    // two hooks the third lies at 100h + 400h + 20h = 520h in the prefix's segment.
    for (const auto& [k, handler] : handlers) count += handler.owner == owner;
    const uint32_t offset = 0x100 + owner->mappingBytes + 16 * count;
    // The stub must start where all 16 of its bytes still fit in the segment.
    if (offset > 0xFFF0) throw Fault("program " + owner->name + " is too big for a hook entry");
    return FarPointer{static_cast<uint16_t>(offset), owner->psp};
}

FarPointer Machine::Impl::createHookEntry(uint8_t vector, InterruptHook hook,
                                          FarPointer* previous) {
    // Whoever runs now owns the hook, and later calls make that program's image live again. It is
    // null for a test's own hook. Only the entry is made here; the vector is not set.
    Process* const owner = running;
    const FarPointer address = entryAddressFor(owner);
    const std::string name = "hook of int " + hex(vector, 2) + "h" +
                             (owner != nullptr ? " of program " + owner->name : std::string());
    // `previous` is kept as a pointer and read at each call, so it must stay valid as long as the
    // hook and may be filled in after this returns.
    addHandler(address, name,
               [this, owner, hook, previous](Registers& regs) {
                   callHookEntry(owner, hook, previous, regs);
               },
               owner);
    return address;
}

void Machine::Impl::callHookEntry(Process* owner, InterruptHook hook, FarPointer* previous,
                                  Registers& regs) {
    // The hook works on a copy. If it passes the call on, its register changes are dropped and the
    // next handler sees the caller's registers.
    Registers frame = regs;
    HookAction action;
    FarPointer next{};
    {
        // The scope ends before the call is passed on, so the next handler starts with the
        // interrupted program's image live and not the hook's.
        RunningScope scope(*this, owner);
        action = hook(frame);
        if (action == HookAction::passOn) next = *previous;  // read while the image is live
    }
    if (action == HookAction::answered) {
        regs = frame;
        return;
    }
    dispatch(next, regs, "passing on");  // far jump: its answer reaches the caller
}

void Machine::Impl::setVector(uint8_t vector, FarPointer handler) {
    const uint32_t at = uint32_t(vector) * 4;
    writeWord(at, handler.offset);
    writeWord(at + 2, handler.segment);
}

void Machine::Impl::installBuiltIns() {
    Machine& m = machine;
    // One service for each entry of biosEntries, in the same order.
    const std::function<void(Registers&)> services[] = {
        [&m](Registers& r) { m.video.service(r); },
        [](Registers& r) { r.ax = Machine::equipmentWord; },
        [&m](Registers& r) {
            // DX picks the port, and the machine has two: 0 and 1.
            if (r.dx > 1) throw Fault("int 14h: serial port " + std::to_string(r.dx) + " does not exist");
            m.serialPorts[r.dx].service(r);
        },
        [&m](Registers& r) { m.keyboard.service(r); },
        [&m](Registers& r) {
            if (r.dx > 1) throw Fault("int 17h: printer " + std::to_string(r.dx) + " does not exist");
            m.printers[r.dx].service(r);
        },
        [&m](Registers& r) { m.timer.service(r); },
    };
    for (std::size_t i = 0; i < std::size(biosEntries); ++i) {
        const FarPointer address{biosEntries[i].offset, layout::biosSegment};
        addHandler(address, biosEntries[i].name, services[i]);
        setVector(biosEntries[i].vector, address);
    }
    // Programs may read the equipment word from 0040:0010 and skip int 11h, so both must agree.
    writeWord(linear(biosDataSegment, 0x10), Machine::equipmentWord);

    // Ends the program by throwing, so the call never returns to whoever raised int 23h.
    addHandler(dosBreakHandler, "DOS Ctrl-Break handler", [this](Registers&) {
        endProgram(ProgramEndSignal{ProgramEnd::aborted, 0, 0}, "Ctrl-Break");
    });
    addHandler(dosCriticalErrorHandler, "DOS critical error handler",
               [](Registers& r) { r.setAl(criticalAbort); });
    addHandler(ignoreBreakHandler, "Ctrl-Break ignored", [](Registers&) {});
    addHandler(ignoreBreakKeyHandler, "Ctrl-Break ignored, the BIOS's flag cleared", [&m](Registers&) {
        m.poke(biosDataSegment, biosBreakFlagOffset,
               static_cast<uint8_t>(m.peek(biosDataSegment, biosBreakFlagOffset) & ~biosBreakFlag));
    });
    addHandler(failCriticalErrorHandler, "critical error answered Fail",
               [](Registers& r) { r.setAl(criticalFail); });
    // Only notes the key; the break is acted on later, when a DOS function checks for it.
    addHandler(dosBreakKeyHandler, "DOS int 1Bh: Ctrl-Break noted",
               [&m](Registers&) { m.dos.noteCtrlBreak(); });
    setVector(0x1B, dosBreakKeyHandler);
    addHandler(dosIdleHandler, "DOS int 28h: idle", [](Registers&) {});
    setVector(0x28, dosIdleHandler);
    addHandler(dosEntry, "DOS int 21h", [this](Registers& r) { dosInterrupt(r); });
    setVector(0x21, dosEntry);
    setVector(0x23, dosBreakHandler);
    setVector(0x24, dosCriticalErrorHandler);
}

// The console reads a program makes through int 21h, as DOS and its console driver make
// them: a driver request for a waiting key (int 16h 01h) until one waits, with DOS's idle
// call (int 28h) between them while a console function (01h-0Ch) waits, then a driver
// request that reads it (int 16h 00h); InDOS 1 and the function in progress noted
// throughout. Both requests lie in the one request header DOS keeps for character
// devices: a device request of anyone else's made meanwhile (see DosKernel::deviceRequest)
// overwrites the read's, and the key it brings is lost: the program gets 00h.
void Machine::Impl::dosInterrupt(Registers& regs) {
    constexpr uint8_t readWithEcho = 0x01, readRaw = 0x07, readChecked = 0x08, readHandle = 0x3F;
    constexpr uint16_t standardInput = 0;
    const uint8_t function = regs.ah();
    // These three wait with idle calls; a read of standard input through 3Fh does not.
    const bool console = function == readWithEcho || function == readRaw || function == readChecked;
    if (!console && !(function == readHandle && regs.bx == standardInput))
        throw unmodelledFunction("int 21h", regs);
    DosKernel& kernel = machine.dos;
    kernel.enterFunction(function);
    const uint8_t inDos = machine.peek(layout::dosDataSegment, layout::inDosOffset);
    const uint8_t outerFunction = kernel.functionInProgress;
    // Puts back InDOS, the function and the request mark in its destructor, because a break, a
    // hook or an empty key queue can leave this function by an exception.
    struct InProgress {
        Machine& machine;
        uint8_t inDos, outerFunction;
        ~InProgress() {
            machine.setInDos(inDos);
            machine.dos.functionInProgress = outerFunction;
            machine.dos.consoleRequestLive = false;
        }
    } inProgress{machine, inDos, outerFunction};
    machine.setInDos(static_cast<uint8_t>(inDos + 1));
    // A call made from inside another, such as from an int 28h hook, leaves the outer function
    // noted.
    if (inDos == 0) kernel.functionInProgress = function;
    // Function 07h is the one that reads without a Ctrl-Break check.
    if (function != readRaw) kernel.checkBreak(true);
    waitForConsoleKey(console);
    const uint16_t key = consoleRequest(keyboardRead).ax;
    kernel.consoleKey = key;
    if (function == readHandle) {
        if (regs.cx == 0) throw Fault("int 21h 3Fh: a read of 0 bytes from CON is not modelled");
        // One key is one byte read. It goes through poke so that a buffer in the live image gets
        // it.
        machine.poke(regs.ds, regs.dx, lowByte(key));
        regs.ax = 1;
        // Carry clear tells the program that the read succeeded.
        regs.flags = static_cast<uint16_t>(regs.flags & ~flagCarry);
    } else {
        regs.setAl(lowByte(key));
    }
}

// DOS idles while none waits; the test's keys are all typed ahead, so after a few idle
// calls in a row the read goes on, and an empty queue is its Fault.
void Machine::Impl::waitForConsoleKey(bool idleCalls) {
    constexpr int idleCallsInARow = 4;
    // Polls first, then makes at most four idle calls with a poll after each, so five polls in all
    // when no key comes. Zero set means that none waits. Without idle calls it polls once.
    for (int idle = 0; consoleRequest(keyboardPoll).zero() && idleCalls && idle < idleCallsInARow; ++idle) {
        Registers call{};
        // Bit 9 is set as well: the idle handlers are called with interrupts on.
        call.flags = 0x0202;
        machine.interrupt(0x28, call);
    }
}

// One request of DOS's to its console driver, which answers it with int 16h.
Registers Machine::Impl::consoleRequest(uint8_t keyFunction) {
    DosKernel& kernel = machine.dos;
    kernel.consoleRequestLive = true;
    // Cleared for each request, so that only a device request made during this int 16h counts
    // against it.
    kernel.consoleRequestOverwritten = false;
    Registers call{};
    call.flags = 0x0202;
    call.setAh(keyFunction);
    machine.interrupt(0x16, call);
    kernel.consoleRequestLive = false;
    // Only AX is lost; the flags stay, so a poll still tells whether a key waits.
    if (kernel.consoleRequestOverwritten) call.ax = 0;  // the key went where the other pointed
    return call;
}

uint8_t Machine::Impl::criticalError(uint8_t drive, uint8_t errorCode) {
    Registers regs{};
    // AL holds the drive and DI the error code, where an int 24h handler looks for them.
    regs.ax = makeWord(0x00, drive);  // AH bit 7 clear: a disk error
    regs.di = errorCode;
    regs.flags = 0x0002;
    // The flag is up while the handler runs, so resident programs can see that a critical error is
    // being handled.
    machine.setCriticalErrorFlag(1);
    machine.interrupt(0x24, regs);
    machine.setCriticalErrorFlag(0);
    const uint8_t answer = regs.al();  // Abort ends the program through dos.abortProgram
    if (answer > criticalFail)
        throw Fault("int 24h answered " + std::to_string(answer) + ", not 0-3");
    return answer;
}

void Machine::Impl::endProgram(ProgramEndSignal signal, const char* what) {
    // Only run() catches the signal, so outside it a Fault with a clear message is thrown instead.
    if (runDepth == 0) throw Fault(std::string(what) + " with no program running (use Machine::run)");
    throw signal;
}

// ---------------------------------------------------------------------------------------
// Impl: cpu
// ---------------------------------------------------------------------------------------

void Machine::Impl::setInterruptFlag(bool enabled) {
    // Only a real change is recorded and lets time pass; turning on what is already on does
    // nothing.
    if (enabled == interruptsEnabled) return;
    interruptsEnabled = enabled;
    // Comes after the flag is set, so whatever the timer starts already finds interrupts enabled.
    if (enabled) machine.timer.elapse();
    recordCpuEvent(CpuEvent{enabled ? CpuEvent::Kind::interruptsOn : CpuEvent::Kind::interruptsOff, nullptr});
}

}  // namespace vpc
