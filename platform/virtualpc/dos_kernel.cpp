// The virtual PC's DOS kernel: drives, processes, date and time, error injection and
// critical errors. The handle functions are in dos_handles.cpp.
#include "platform/virtualpc/dos_kernel.h"

#include <cstring>

#include "platform/virtualpc/dos_kernel_state.h"
#include "platform/virtualpc/dos_names.h"

namespace vpc {

namespace {

namespace fs = std::filesystem;

// The answers a critical error handler gives, matched in `passCriticalError`. A number outside
// these four falls to its default case and counts as Fail.
constexpr uint8_t criticalIgnore = 0;
constexpr uint8_t criticalRetry = 1;
constexpr uint8_t criticalAbort = 2;
constexpr uint8_t criticalFail = 3;
constexpr uint8_t driveNotReady = 2;  // int 24h error code in DI

// Leaves 63 characters for the path itself; `currentDirectory` cuts a longer one there so that the
// NUL still fits.
constexpr std::size_t currentDirectoryRoom = 64;  // 47h's buffer, NUL included

// Folds a letter to upper case and throws for anything outside A-Z. `State::drive` indexes its
// array with letter - 'A' and no bounds check, so the public setters pass their letter through
// here first.
char driveLetter(char letter) {
    const char upper = (letter >= 'a' && letter <= 'z') ? char(letter - 'a' + 'A') : letter;
    if (upper < 'A' || upper > 'Z') {
        throw std::invalid_argument(std::string("no such drive letter: ") + letter);
    }
    return upper;
}

// The century rule matters within the dates `setDate` takes: 2000 divides by 400 and is a leap
// year, 2100 does not and has 28 days in February.
bool isLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must already be 1-12, as it indexes the table without a check.
unsigned daysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// 0 Sunday; Sakamoto's method.
uint8_t weekdayOf(unsigned year, unsigned month, unsigned day) {
    static constexpr unsigned offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the year before, so that a leap day falls after
    // them. 1 January 1980 gives 1979 + 494 - 19 + 4 + 0 + 1 = 2459, and 2459 % 7 = 2, a Tuesday,
    // the weekday the kernel's initial date holds.
    if (month < 3) year -= 1;
    return static_cast<uint8_t>(
        (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7);
}

// Joins with backslashes between the components and none in front: SUB and DIR give SUB\DIR, and
// the root, having no components, gives an empty string.
std::string joinedDirectory(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& component : components) {
        if (!path.empty()) path += '\\';
        path += component;
    }
    return path;
}

// The table a new process starts with: slots 0-4 hold devices and the rest stay empty, free for
// the program's own opens.
ProcessHandles freshHandles() {
    // 0-2 standard input, output and error on CON, 3 AUX, 4 PRN
    static constexpr DeviceKind preassigned[] = {DeviceKind::console, DeviceKind::console,
                                                 DeviceKind::console, DeviceKind::serial1,
                                                 DeviceKind::printer1};
    static constexpr const char* names[] = {"CON", "CON", "CON", "AUX", "PRN"};
    ProcessHandles table;
    for (std::size_t handle = 0; handle < std::size(preassigned); ++handle) {
        OpenEntry entry;
        entry.device = preassigned[handle];
        entry.dosName = names[handle];
        table.handles[handle] = std::move(entry);
    }
    return table;
}

// Must equal the number of handles `freshHandles` fills in, since `openHandles` leaves out
// everything below it.
constexpr std::size_t firstOwnHandle = 5;

}  // namespace

// --- the state's shared helpers --------------------------------------------------------

ProcessHandles* DosKernel::State::currentHandles() {
    // Null when the current PSP has no table, as after `endProcess` on it or when
    // `setCurrentProcess` named one never created. The pointer leads into the map and holds until
    // that process is erased.
    const auto found = processes.find(kernel.current_);
    return found == processes.end() ? nullptr : &found->second;
}

// Null covers three cases alike: no current process table, a number past the last slot, and an
// empty slot. The pointer is into the slot itself, so it must not be used once the slot is
// emptied.
OpenEntry* DosKernel::State::entryOf(uint16_t handle) {
    ProcessHandles* table = currentHandles();
    if (!table || handle >= table->handles.size() || !table->handles[handle]) return nullptr;
    return &*table->handles[handle];
}

std::optional<uint16_t> DosKernel::State::takeFailure(uint16_t function) {
    // Codes leave in the order they were queued: after 2 and then 5 for one function, its calls
    // get 2, 5 and then nothing. The emptied queue stays in the map, hence the second test below.
    const auto found = failures.find(function);
    if (found == failures.end() || found->second.empty()) return std::nullopt;
    const uint16_t code = found->second.front();
    found->second.pop_front();
    return code;
}

// Takes one queued limit per call, even when it does not bite: a limit of 10 against a count of 4
// returns 4, and the limit is used up.
uint16_t DosKernel::State::shortened(uint16_t function, uint16_t count) {
    const auto found = shortenings.find(function);
    if (found == shortenings.end() || found->second.empty()) return count;
    const uint16_t limit = found->second.front();
    found->second.pop_front();
    return count < limit ? count : limit;
}

// `letter` must be an upper-case drive letter. Asks the handler until it answers something other
// than Retry; a drive without critical errors returns 0 at once.
uint16_t DosKernel::State::passCriticalError(char letter) {
    if (!drive(letter).criticalErrors) return 0;
    const auto driveNumber = static_cast<uint8_t>(letter - 'A');
    for (int retries = 0;; ++retries) {
        // Without a handler installed the call fails, as under a shell that answers Fail.
        const uint8_t answer = kernel.criticalErrorHandler
                                   ? kernel.criticalErrorHandler(driveNumber, driveNotReady)
                                   : criticalFail;
        switch (answer) {
            case criticalRetry:
                // The first question is asked with `retries` at 0, so 64 Retry answers are granted
                // and the 65th raises the fault instead of looping for ever.
                if (retries >= DosKernel::retriesBeforeFault) {
                    throw DosFault("critical error retried 64 times on drive " +
                                   std::string(1, letter));
                }
                // Continues the for loop, not the switch, which is what counts the retry and asks
                // the handler again.
                continue;
            case criticalAbort:
                if (!kernel.abortProgram) throw DosFault("critical error aborted");
                kernel.abortProgram();
                return dosFailOnCriticalError;  // a machine that lets the call go on
            case criticalIgnore:
                // A drive that is not ready has no data to pretend with: DOS 3.3 and later
                // turn an Ignore that cannot be honoured into Fail, and so does this one.
            case criticalFail:
            default:
                return dosFailOnCriticalError;
        }
    }
}

// Does the part of closing that others can observe; just the speech device has any. The entry
// stays in its slot, and a file's descriptor goes with its `HostFile` when the caller drops the
// entry.
void DosKernel::State::closeEntry(OpenEntry& entry, uint16_t psp) {
    if (entry.device == DeviceKind::speech) {
        // A close is a driver request too, so a console read waiting for its key loses its request
        // header to it.
        kernel.deviceRequest();
        kernel.speech.record(SpeechDevice::EventKind::close, {}, psp);
    }
}

// --- construction, drives ------------------------------------------------------------

DosKernel::DosKernel() : state_(std::make_unique<State>(*this)) {
    // The command processor's own process, so the kernel works before any program runs.
    createProcess(0);
}

// Defined here because deleting through `unique_ptr` needs the complete `State`, which the public
// header merely declares.
DosKernel::~DosKernel() = default;

void DosKernel::mount(char letter, const fs::path& folder) {
    std::error_code error;
    // With the error code argument a failing lookup reads as "not a directory" instead of throwing
    // a filesystem error, so callers get the same `invalid_argument` either way.
    if (!fs::is_directory(folder, error)) {
        throw std::invalid_argument("cannot mount a missing folder: " + folder.string());
    }
    Drive& drive = state_->drive(driveLetter(letter));
    drive.folder = folder;
    // The old components may not exist under the new folder, so a remounted drive starts at its
    // root. Its critical error and free space settings stay as they were.
    drive.currentDirectory.clear();
}

void DosKernel::setCurrentDrive(char letter) {
    const char upper = driveLetter(letter);
    if (!state_->drive(upper).folder) {
        throw std::invalid_argument(std::string("drive not mounted: ") + upper);
    }
    state_->currentDrive = upper;
}

// Changes the drive's directory only after the whole path was found on the host, so a throw leaves
// the old one in place.
void DosKernel::setCurrentDirectory(char letter, const std::string& dosPath) {
    const char upper = driveLetter(letter);
    Drive& drive = state_->drive(upper);
    if (!drive.folder) throw std::invalid_argument(std::string("drive not mounted: ") + upper);
    std::vector<std::string> components;
    // A lone backslash or an empty string means the root: the components stay empty and no name is
    // parsed.
    if (dosPath != "\\" && !dosPath.empty()) {
        const DosName name =
            canonicalName(dosPath, upper, drive.currentDirectory, state_->nameStyle);
        if (name.error) throw std::invalid_argument("not a directory name: " + dosPath);
        components = name.directories;
        // The parser splits off the last part as a leaf, but here it is a directory as well:
        // \SUB\DIR arrives as SUB plus leaf DIR and must become two components.
        if (!name.leaf.empty()) components.push_back(name.leaf);
    }
    // The empty leaf makes the walk end at the last component, so each one has to exist as a
    // directory.
    const HostLocation location = locateOnHost(*drive.folder, components, "", state_->nameStyle);
    if (location.error) throw std::invalid_argument("no such directory: " + dosPath);
    drive.currentDirectory = components;
}

void DosKernel::setNameStyle(NameStyle style) { state_->nameStyle = style; }
NameStyle DosKernel::nameStyle() const { return state_->nameStyle; }
void DosKernel::setTypedNames(std::function<std::optional<std::string>(std::string_view)> mapping) {
    state_->typedNames = std::move(mapping);
}
void DosKernel::setTextStyle(TextStyle style) { state_->textStyle = style; }
void DosKernel::setAppendOnly(bool on) { state_->appendOnly = on; }
void DosKernel::setUpdatesOfReadOnlyFilesRead(bool on) { state_->updatesOfReadOnlyFilesRead = on; }

void DosKernel::raiseCriticalErrors(char letter, bool on) {
    state_->drive(driveLetter(letter)).criticalErrors = on;
}

// Replaces the unlimited default with a limit. Writes through the drive are handed this value and
// count it down as files grow.
void DosKernel::setFreeSpace(char letter, uint64_t bytes) {
    state_->drive(driveLetter(letter)).freeSpace = bytes;
}

// Gives the existing entry's path as the host spells it, or else the path a new file of that name
// would get. A missing leaf is therefore no error, while a missing directory throws.
fs::path DosKernel::hostPath(const std::string& dosName) const {
    const auto given = driveOfName(dosName);
    const char letter = given ? *given : state_->currentDrive;
    // A NUL letter marks a drive that cannot be used; it must be caught before it indexes the
    // drive array.
    if (letter == '\0') throw std::invalid_argument("bad drive in " + dosName);
    const Drive& drive = state_->drive(letter);
    if (!drive.folder) throw std::invalid_argument("drive not mounted in " + dosName);
    const DosName name = canonicalName(dosName, letter, drive.currentDirectory, state_->nameStyle);
    if (name.error) throw std::invalid_argument("not a DOS name: " + dosName);
    const HostLocation location =
        locateOnHost(*drive.folder, name.directories, name.leaf, state_->nameStyle);
    if (location.error) throw std::invalid_argument("no such directory in " + dosName);
    return location.existing ? *location.existing : location.directory / hostNameOf(name.leaf, state_->nameStyle);
}

// --- date, time -------------------------------------------------------------------------

void DosKernel::setDate(uint16_t year, uint8_t month, uint8_t day) {
    // The month is tested before `daysInMonth` runs, and the short circuit keeps a month of 0 or
    // 13 from reading outside its table.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month)) {
        throw std::invalid_argument("DOS cannot hold that date");
    }
    state_->date = DosDate{year, month, day, weekdayOf(year, month, day)};
}

void DosKernel::setTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) {
        throw std::invalid_argument("DOS cannot hold that time");
    }
    state_->time = DosTime{hour, minute, second, hundredths};
}

DosDate DosKernel::date() const { return state_->date; }
DosTime DosKernel::time() const { return state_->time; }

// --- Ctrl-Break ---------------------------------------------------------------------------

void DosKernel::checkBreak(bool consoleFunction) {
    // A break that may not be acted on yet stays noted, so it waits for the next console function
    // or for `breakChecking` to be turned on.
    if (!breakNoted() || !(consoleFunction || breakChecking)) return;
    // Both latches are cleared before int 23h is called, since `breakNoted` reads either one. The
    // handler may never return, and if it makes DOS calls of its own, a latch still set would set
    // the same break off again.
    breakNoted_ = false;
    if (biosBreakFlag) biosBreakFlag(true);
    if (!breakInterrupt) throw DosFault("Ctrl-Break with no int 23h to call");
    breakInterrupt();
}

// --- the function in progress ------------------------------------------------------------

void DosKernel::enterFunction(uint8_t function) {
    constexpr uint8_t lastConsoleFunction = 0x0C;
    const bool consoleInProgress =
        functionInProgress >= 0x01 && functionInProgress <= lastConsoleFunction;
    // Throws for 40h inside 3Fh, since both use the second stack. 02h inside 3Fh passes, and so
    // does 3Fh inside 01h, because those pairs use different stacks.
    if (functionInProgress != 0 && !consoleInProgress && function > lastConsoleFunction) {
        throw DosFault("DOS " + std::string(1, "0123456789ABCDEF"[function >> 4]) +
                       "0123456789ABCDEF"[function & 15] + "h called while DOS " +
                       "0123456789ABCDEF"[functionInProgress >> 4] +
                       "0123456789ABCDEF"[functionInProgress & 15] +
                       "h is in progress: it would run on the DOS stack that call is using");
    }
}

// --- error injection ----------------------------------------------------------------------

void DosKernel::failNext(uint16_t function, uint16_t code) {
    // Queues behind codes already waiting, so a test can script several calls ahead. The key is 16
    // bits wide because the IOCTL write is named 4403h, not by AH alone.
    state_->failures[function].push_back(code);
}

void DosKernel::shortenNext(uint16_t function, uint16_t bytes) {
    state_->shortenings[function].push_back(bytes);
}

// --- processes ------------------------------------------------------------------------------

void DosKernel::createProcess(uint16_t psp) {
    // `emplace` keeps an entry that already exists, so without this a reused PSP would inherit the
    // handles of the process before it.
    endProcess(psp);
    state_->processes.emplace(psp, freshHandles());
}

void DosKernel::endProcess(uint16_t psp) {
    const auto found = state_->processes.find(psp);
    // An unknown PSP is no error; `createProcess` relies on this for a process that is new.
    if (found == state_->processes.end()) return;
    for (auto& entry : found->second.handles) {
        // Runs before the erase below, while the entries still exist, and records the close under
        // the ending process, which need not be the current one.
        if (entry) state_->closeEntry(*entry, psp);
    }
    state_->processes.erase(found);
}

// Does not check that the process has a table; without one, handle lookups find nothing.
void DosKernel::setCurrentProcess(uint16_t psp) { current_ = psp; }

std::vector<uint16_t> DosKernel::openHandles(uint16_t psp) const {
    std::vector<uint16_t> handles;
    const auto found = state_->processes.find(psp);
    if (found == state_->processes.end()) return handles;
    for (std::size_t handle = firstOwnHandle; handle < found->second.handles.size(); ++handle) {
        if (found->second.handles[handle]) handles.push_back(static_cast<uint16_t>(handle));
    }
    return handles;
}

std::vector<std::string> DosKernel::openFileNames(uint16_t psp) const {
    std::vector<std::string> names;
    const auto found = state_->processes.find(psp);
    if (found == state_->processes.end()) return names;
    // `openHandles` returns occupied slots alone, so the entry can be dereferenced unchecked, and
    // the names come in ascending handle order.
    for (uint16_t handle : openHandles(psp)) {
        names.push_back(found->second.handles[handle]->dosName);
    }
    return names;
}

// --- drive and directory queries ----------------------------------------------------------

uint8_t DosKernel::currentDrive() const {
    // Counts from 0 for A, so C gives 2. The `drive` argument of `currentDirectory` counts from 1
    // instead and keeps 0 for the current drive.
    return static_cast<uint8_t>(state_->currentDrive - 'A');
}

DosResult DosKernel::currentDirectory(uint8_t drive, char* path64) const {
    // Comes before the drive is checked, so an injected failure is used up even by a call that
    // would have failed anyway.
    if (auto code = state_->takeFailure(dosFunction::currentDirectory)) return dosFailure(*code);
    if (drive > 26) return dosFailure(dosInvalidDrive);
    // 0 picks the current drive, 1 is A and 3 is C; the test above keeps the letter from passing
    // Z.
    const char letter = drive == 0 ? state_->currentDrive : static_cast<char>('A' + drive - 1);
    const Drive& mounted = state_->drive(letter);
    if (!mounted.folder) return dosFailure(dosInvalidDrive);
    const std::string path = joinedDirectory(mounted.currentDirectory);
    // The caller's buffer must hold 64 bytes. A longer path is cut without an error, and the root
    // yields just the NUL.
    const std::size_t length = std::min(path.size(), currentDirectoryRoom - 1);
    std::memcpy(path64, path.data(), length);
    path64[length] = '\0';
    // DOS answers AX = 0100h here; callers rely only on the carry flag
    return dosSuccess(0x0100);
}

}  // namespace vpc
