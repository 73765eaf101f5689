// The DOS kernel of the virtual PC: drives mounted on host folders, files and character
// devices by handle, one handle table per process, current drive and directory, date,
// time, error injection and critical errors. It answers the file, device, date and time
// functions of services.h at register level (DosResult: carry and AX).
//
// Errors arise as DOS raises them: 2 file not found, 3 path not found (also a drive that
// is not mounted), 4 no handle left, 5 access denied (writing a read-only file, opening
// a directory), 6 invalid handle, 1 invalid function (IOCTL on a file), 12 invalid access
// code, 83 a critical error answered Fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "platform/virtualpc/dos_names.h"
#include "platform/virtualpc/dos_text_files.h"

namespace vpc {

// A situation of the kernel that would hang or crash a real PC, raised so that a test
// fails instead (a drive retried for ever, a critical error aborted with nobody to end
// the program).
class DosFault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The speech device: a character device whose driver speaks what is written to it. It
// records every open, IOCTL string, write and close, and can be absent or refuse its
// Nth IOCTL string (1-based, counted over the device's life).
class SpeechDevice {
  public:
    enum class EventKind { open, ioctl, write, close };
    struct Event {
        EventKind kind;
        std::string bytes;  // IOCTL data or written bytes
        uint16_t psp;       // the process whose handle it was
    };

    std::string name = "ST";  // device names match case-insensitively
    bool present = true;
    std::optional<unsigned> refuseIoctlNumber;
    uint16_t refuseIoctlCode = dosGeneralFailure;  // the error the refused IOCTL returns

    const std::vector<Event>& events() const { return events_; }
    std::vector<std::string> ioctlStrings() const;  // accepted ones; a refused one is not
    std::string written() const;  // all bytes written, in order
    int openCount() const { return openCount_; }  // opens not yet closed
    void clearEvents() { events_.clear(); }       // the open count stays
    bool recording = true;  // off: the backend is still told, nothing is kept

    // A host's real speech engine: told of every event as it is recorded.
    std::function<void(EventKind kind, std::string_view bytes)> backend;

    // --- used by the kernel -------------------------------------------------------------
    void record(EventKind kind, std::string bytes, uint16_t psp);
    unsigned ioctlCalls = 0;

  private:
    std::vector<Event> events_;
    int openCount_ = 0;
};

class DosKernel {
  public:
    static constexpr int handlesPerProcess = 20;
    static constexpr int retriesBeforeFault = 64;

    DosKernel();
    ~DosKernel();

    // --- drives (letters A-Z, tests mount temporary folders) ----------------------------
    void mount(char letter, const std::filesystem::path& folder);
    void setCurrentDrive(char letter);
    void setCurrentDirectory(char letter, const std::string& dosPath);  // "\" or "\SUB\DIR"
    void raiseCriticalErrors(char letter, bool on = true);  // every access calls int 24h
    void setFreeSpace(char letter, uint64_t bytes);         // writes beyond it are short
    std::filesystem::path hostPath(const std::string& dosName) const;  // for test checks

    // How names meet the host's folders. `dos`: 8.3 names in upper case, as DOS keeps
    // them. `host`: each component as typed, long names kept, the exact host name first
    // and a case-insensitive match when it is missing; new files get the name as typed.
    void setNameStyle(NameStyle style);
    NameStyle nameStyle() const;
    // A name as the host's user types it (`typed`, without the blanks at its end in the
    // host styles), in the name the kernel reads instead; nullopt: as typed. Unset, every
    // name is read as typed.
    void setTypedNames(std::function<std::optional<std::string>(std::string_view typed)> mapping);
    // How text is kept in the host's files (see dos_text_files.h); DOS's bytes unless set.
    void setTextStyle(TextStyle style);
    // Every write goes to the file's end, wherever the pointer is: a host's files are
    // only ever appended to, even when another program changes them meanwhile.
    void setAppendOnly(bool on);
    // An open for reading and writing (3Dh mode 2) of a file that may only be read: refused
    // as DOS refuses it for a read-only file (access denied) unless set; set, the file
    // opens for reading and every write through it is refused, as on a host whose users
    // keep a file from being changed by its permissions, not to have it passed over.
    void setUpdatesOfReadOnlyFilesRead(bool on);
    // A host's view of its own files: told of each open by name that found an existing
    // host file, with its host path and 0 when it opened, or the errno that kept it shut
    // (EACCES for a file its user may not read, which DOS's code 5 cannot tell apart).
    std::function<void(const std::filesystem::path& file, int error)> hostFileOpened;

    // --- date, time ---------------------------------------------------------------------
    void setDate(uint16_t year, uint8_t month, uint8_t day);
    void setTime(uint8_t hour, uint8_t minute, uint8_t second = 0, uint8_t hundredths = 0);

    // --- error injection: the next call of `function` (AH, or 4403h) fails with `code`,
    // or transfers at most `bytes` (reads and writes) --------------------------------------
    void failNext(uint16_t function, uint16_t code);
    void shortenNext(uint16_t function, uint16_t bytes);

    // --- Linux text kept through a round trip, for a host that shows it ------------------
    // Told of every file read: the bytes `buffer` got and the stand-ins among them.
    std::function<void(const uint8_t* buffer, uint16_t count, const std::vector<StandIn>& standIns)> standInsRead;
    // Asked at every Linux text write: for each DOS byte, the UTF-8 it stands for ("" for
    // its own character).
    std::function<std::vector<std::string>(std::string_view bytes)> textsOfWrite;

    // --- devices ------------------------------------------------------------------------
    SpeechDevice speech;
    std::string console;           // bytes written to CON; reads of CON give 0 bytes
    std::function<void(std::string_view bytes)> consoleOutput;  // a host's screen, if any
    // Text printed with 09h also goes to the screen, by teletype at the active page's
    // cursor, as DOS's console shows it. Off unless a test looks for it there, so that
    // screen tests see only what the system draws itself.
    bool consoleOnScreen = false;
    std::string printerOutput[2];  // PRN and LPT1, LPT2
    std::string serialOutput[2];   // AUX and COM1, COM2
    bool keepDeviceOutput = true;  // off: console, printer and serial bytes are not kept

    // --- processes (called by the machine) ----------------------------------------------
    void createProcess(uint16_t psp);
    void endProcess(uint16_t psp);  // closes its handles
    void setCurrentProcess(uint16_t psp);
    uint16_t currentProcess() const { return current_; }
    std::vector<uint16_t> openHandles(uint16_t psp) const;  // handles 5 and up in use
    std::vector<std::string> openFileNames(uint16_t psp) const;  // DOS names, upper case

    // Runs int 24h for a critical error on a drive (0 = A); returns the handler's AL
    // (0 ignore, 1 retry, 2 abort, 3 fail). Set by the machine; without it the call fails.
    // Ignore fails the call as Fail does: a drive that is not ready has nothing to
    // pretend with. Retry asks again, at most 64 times before a DosFault.
    std::function<uint8_t(uint8_t drive, uint8_t errorCode)> criticalErrorHandler;
    // Ends the foreground program after a critical error answered Abort (it does not
    // return). Set by the machine; without it Abort raises a DosFault.
    std::function<void()> abortProgram;

    // --- Ctrl-Break ----------------------------------------------------------------------
    // DOS notes a Ctrl-Break typed (its int 1Bh handler) and acts on it at its next check:
    // in a console function always, in every other function with BREAK ON
    // (`breakChecking`). Acting means calling int 23h (`breakInterrupt`, set by the
    // machine); DOS's own handler there ends the program, one that returns lets the
    // function go on.
    // The BIOS's flag of a Ctrl-Break counts as the latch too, as FreeDOS reads it
    // (`biosBreakFlag`, set by the machine: whether it is set, clearing it when asked).
    bool breakChecking = false;
    void noteCtrlBreak() { breakNoted_ = true; }
    bool breakNoted() const { return breakNoted_ || (biosBreakFlag && biosBreakFlag(false)); }
    void checkBreak(bool consoleFunction = false);
    std::function<void()> breakInterrupt;
    std::function<bool(bool clear)> biosBreakFlag;

    // --- the function in progress ---------------------------------------------------------
    // A program's own int 21h call, as the machine's int 21h entry runs it (the console
    // reads 01h, 07h, 08h and 3Fh from CON, each reading its key with int 16h): InDOS is 1
    // meanwhile and `functionInProgress` the outermost call's AH (0: none). DOS runs the
    // console functions 01h-0Ch on one stack and the others on another, so a call above
    // 0Ch made from inside a function other than 01h-0Ch (by a resident program, from its
    // keyboard call) would run on the stack that function is using: `enterFunction`, at
    // the start of every call, raises a DosFault for it.
    uint8_t functionInProgress = 0;
    uint16_t consoleKey = 0;  // the key word the console reads delivered last, for tests
    void enterFunction(uint8_t function);

    // --- the request header of the character devices --------------------------------------
    // DOS builds every request to a character device driver in one header. While the
    // console driver works on a console read's request (consoleRequestLive: inside its
    // int 16h call), a device request of anyone else's (the speech device's open, close
    // and IOCTL, a write to or read from a device) overwrites it; the console read then
    // delivers 00h.
    bool consoleRequestLive = false;
    bool consoleRequestOverwritten = false;
    void deviceRequest() { consoleRequestOverwritten |= consoleRequestLive; }

    uint16_t version = 0x0500;  // 30h: major high, minor low

    // --- the DOS functions of services.h ------------------------------------------------
    uint8_t currentDrive() const;
    DosDate date() const;
    DosTime time() const;
    DosResult create(const char* name, uint16_t attribute);
    DosResult open(const char* name, uint8_t access);
    DosResult close(uint16_t handle);
    DosResult read(uint16_t handle, void* buffer, uint16_t count);
    DosResult write(uint16_t handle, const void* buffer, uint16_t count);
    DosResult seek(uint16_t handle, uint8_t origin, uint32_t offset);
    DosResult ioctlWrite(uint16_t handle, const void* data, uint16_t count);
    DosResult currentDirectory(uint8_t drive, char* path64) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    uint16_t current_ = 0;
    bool breakNoted_ = false;
};

}  // namespace vpc
