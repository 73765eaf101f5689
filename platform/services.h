// The DOS and BIOS services PARLOTEX calls, and the plumbing of its two hooks.
//
// This is the whole seam between the system (resident/, menu/, output/, screen/, core/,
// install/) and the machine it runs on. Two implementations exist, chosen at link time:
// platform/realmode/ (PARLOTEX.COM, real interrupts) and platform/virtualpc/ (the simulated
// PC). The Linux terminal host has none of its own: it links the virtual PC, whose video,
// keyboard and devices host/terminal/ backs with the terminal and the real devices.
// Nothing else in the system issues an interrupt or touches a port.
//
// Every function mirrors one service at register level:
//   - DOS calls return a DosResult: `carry` set means failure and `ax` holds the DOS error
//     code (2 file not found, 3 path not found, 4 no handle left, 5 access denied,
//     6 invalid handle, ...); carry clear means success and `ax` (and `dx`) hold the value.
//   - Printer and serial calls return the BIOS status byte (AH).
//   - Keyboard calls deal in key words: character code low, scan code high.
//   - Rows and columns are 0-based; pages are BIOS display pages.
//
// Pointers passed to DOS are near pointers into the program's own data (DS:DX in real
// mode). Far data elsewhere in memory (the InDOS byte, another copy's header, the BIOS
// data area, the environment block) is reached with peekByte/pokeByte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/presence_calls.h"

// ---------------------------------------------------------------------------------------
// Words, flags, far addresses, register frames
// ---------------------------------------------------------------------------------------

constexpr uint8_t lowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFFu); }
constexpr uint8_t highByte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
constexpr uint16_t makeWord(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

constexpr uint16_t flagCarry = 0x0001;
constexpr uint16_t flagZero = 0x0040;
constexpr uint16_t flagInterrupt = 0x0200;

// A real-mode far address, stored as in memory: offset first, then segment.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

constexpr bool operator==(FarPointer a, FarPointer b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// The registers of an interrupt call, with byte views of AX to DX.
struct Registers {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;

    constexpr uint8_t al() const { return lowByte(ax); }
    constexpr uint8_t ah() const { return highByte(ax); }
    constexpr uint8_t bl() const { return lowByte(bx); }
    constexpr uint8_t bh() const { return highByte(bx); }
    constexpr uint8_t cl() const { return lowByte(cx); }
    constexpr uint8_t ch() const { return highByte(cx); }
    constexpr uint8_t dl() const { return lowByte(dx); }
    constexpr uint8_t dh() const { return highByte(dx); }
    constexpr void setAl(uint8_t v) { ax = makeWord(ah(), v); }
    constexpr void setAh(uint8_t v) { ax = makeWord(v, al()); }
    constexpr void setBl(uint8_t v) { bx = makeWord(bh(), v); }
    constexpr void setBh(uint8_t v) { bx = makeWord(v, bl()); }
    constexpr void setCl(uint8_t v) { cx = makeWord(ch(), v); }
    constexpr void setCh(uint8_t v) { cx = makeWord(v, cl()); }
    constexpr void setDl(uint8_t v) { dx = makeWord(dh(), v); }
    constexpr void setDh(uint8_t v) { dx = makeWord(v, dl()); }
    constexpr bool carry() const { return (flags & flagCarry) != 0; }
    constexpr bool zero() const { return (flags & flagZero) != 0; }
};

// ---------------------------------------------------------------------------------------
// Hook plumbing
// ---------------------------------------------------------------------------------------

// What a hook tells its entry stub when it returns.
enum class HookAction : uint8_t {
    answered,  // return to the caller by interrupt return with the frame's registers
               // and flags (the frame's flags are the caller's own until a hook sets one)
    passOn,    // far jump to the previous handler with every register and flag as the
               // caller passed them; the previous handler returns straight to the caller
};

// Functions called from assembly with their arguments on the stack (the hooks, from the
// entry stubs), whatever convention the rest of the 16-bit code passes arguments in.
// The attribute exists only for 32-bit x86 code; hosted builds need no such care.
#if defined(__i386__)
#define STACK_ARGUMENTS __attribute__((regparm(0)))
#else
#define STACK_ARGUMENTS
#endif

// A hook receives the caller's registers in `frame` and may change them to answer.
using InterruptHook = HookAction (STACK_ARGUMENTS*)(Registers& frame);

// Reads the vector into `previous` (DOS 35h), then points it at an entry stub that calls
// `hook` (DOS 25h); on HookAction::passOn the stub jumps to the handler in `previous`.
void installHook(uint8_t vector, InterruptHook hook, FarPointer& previous);

// Calls the handler at `handler` as a software interrupt does (flags pushed, far call);
// `regs` goes in and comes back with the handler's answer.
void callHandler(FarPointer handler, Registers& regs);

// Keeps the current stack pointer in `savedStack`, switches to the stack ending at
// `stackTop`, runs `body` there and switches back. Interrupts are off only for the two
// switches.
void runOnStack(uint8_t* stackTop, FarPointer& savedStack, void (*body)());

// The keyboard hook's entry stays on its hook stack while a pop-up runs on the other
// one. Should the pop-up never come back (cut short when DOS ends the foreground program),
// the stack would stay taken for good; so while bit 0 of the flag `keeper` is set the
// stack counts as taken, and once it is found clear (the copy revived by a second start)
// the next entry takes the stack afresh. nullptr: no keeper (the pop-up came back).
void keepKeyboardStackWhile(const uint8_t* keeper);

// A second start's revival of the resident copy whose ResidentHeader lies at offset 0 of
// `headerSegment`: frees the busy marks of its hook stacks, left taken by a pop-up cut
// short or by a foreground program that ended while it waited inside the hook. Only a
// copy of this very program (its hooks where this one has them) is touched. True when a
// mark was taken.
bool freeHookStacksOf(uint16_t headerSegment);

// Keeps track of the DOS function in progress: points int 21h at a watch that, for every
// call entered while the byte at `inDos` (the InDOS byte) is 0, that is the outermost
// call, keeps its AH in `functionInProgress`, and passes every call on to the handler
// installed before. (Installed last: a program ending right after it must take it out.)
void watchDosCalls(FarPointer inDos, uint8_t& functionInProgress);

// Small handlers the platform provides, for the vectors 1Bh, 23h and 24h.
enum class BuiltInHandler : uint8_t {
    ignoreBreak,        // int 23h: Ctrl-Break is ignored
    ignoreBreakKey,     // int 1Bh: Ctrl-Break is ignored, and the BIOS's own record of
                        // it cleared (bit 7 of 0040:0071h, which some DOS kernels read)
    failCriticalError,  // int 24h: answers Fail (AL = 3), so the DOS call fails
};
FarPointer builtInHandler(BuiltInHandler which);

// ---------------------------------------------------------------------------------------
// CPU, memory and ports
// ---------------------------------------------------------------------------------------

void disableInterrupts();  // cli
void enableInterrupts();   // sti

uint8_t peekByte(uint16_t segment, uint16_t offset);                // byte at segment:offset
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value);   // byte to segment:offset

inline uint16_t peekWord(uint16_t segment, uint16_t offset) {
    return makeWord(peekByte(segment, static_cast<uint16_t>(offset + 1)),
                    peekByte(segment, offset));
}

// The interrupt vector as the table at 0000:0000 holds it right now.
inline FarPointer interruptVector(uint8_t vector) {
    const uint16_t at = static_cast<uint16_t>(vector * 4u);
    return FarPointer{peekWord(0, at), peekWord(0, static_cast<uint16_t>(at + 2))};
}

// Points the vector at `handler` in the table itself and returns what it held, with
// interrupts off from the read to the write (no DOS call: safe while DOS is busy);
// interrupts are on afterwards.
FarPointer exchangeInterruptVector(uint8_t vector, FarPointer handler);

// Where an object of the program's own lies in the PC's memory: its 20-bit linear
// address (segment × 16 + offset), and the segment whose offset 0 it is.
uint32_t linearAddressOf(const void* object);
uint16_t segmentOf(const void* paragraphAligned);

uint8_t portIn(uint16_t port);                 // in al, dx
void portOut(uint16_t port, uint8_t value);    // out dx, al

// BIOS data area: keyboard flags byte (bit 0 right Shift, bit 1 left Shift); the screen's
// rows less 1, a byte the EGA and later BIOSes keep (0 on older ones, whose text screens
// have 25 rows; screen/drawing.h reads it).
constexpr uint16_t biosDataSegment = 0x0040;
constexpr uint16_t biosKeyboardFlagsOffset = 0x0017;
constexpr uint16_t biosLastRowOffset = 0x0084;

// ---------------------------------------------------------------------------------------
// int 10h: video
// ---------------------------------------------------------------------------------------

// Function numbers (AH), for the machines that answer int 10h.
namespace videoFunction {
constexpr uint8_t setMode = 0x00;
constexpr uint8_t cursorShape = 0x01;
constexpr uint8_t setCursor = 0x02;
constexpr uint8_t getCursor = 0x03;
constexpr uint8_t selectPage = 0x05;
constexpr uint8_t scrollUp = 0x06;
constexpr uint8_t readCell = 0x08;
constexpr uint8_t writeCell = 0x09;
constexpr uint8_t teletype = 0x0E;
constexpr uint8_t getState = 0x0F;
}  // namespace videoFunction

struct alignas(4) VideoState {  // 4 bytes: returned in a register
    uint8_t mode;
    uint8_t columns;
    uint8_t page;
};

struct CursorState {
    uint8_t row;
    uint8_t column;
    uint8_t startLine;
    uint8_t endLine;
};

struct Cell {
    uint8_t character;
    uint8_t attribute;
};

void videoSetMode(uint8_t mode);                                      // 00h: mode set, screen cleared
void videoSetCursorShape(uint8_t startLine, uint8_t endLine);        // 01h: CH start, CL end
void videoSetCursor(uint8_t page, uint8_t row, uint8_t column);      // 02h: BH page, DH row, DL column
CursorState videoGetCursor(uint8_t page);                            // 03h: DH/DL position, CH/CL shape
void videoScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                   uint8_t bottom, uint8_t right);                   // 06h: AL 0 clears the window
Cell videoReadCell(uint8_t page);                                    // 08h: AL char, AH attribute at the cursor
void videoWriteCell(uint8_t page, uint8_t character, uint8_t attribute,
                    uint16_t count);                                 // 09h: cursor unmoved
void videoTeletype(uint8_t character, uint8_t page, uint8_t color);  // 0Eh: BEL BS LF CR act as controls
VideoState videoGetState();                                          // 0Fh: AL mode, AH columns, BH page

// ---------------------------------------------------------------------------------------
// int 11h: equipment list
// ---------------------------------------------------------------------------------------

void equipmentInterrupt(Registers& regs);  // int 11h through the current vector; AX = equipment word

// ---------------------------------------------------------------------------------------
// int 14h: serial ports
// ---------------------------------------------------------------------------------------

uint8_t serialSend(uint8_t port, uint8_t character);  // 01h, DX port 0-1: AH status, bit 7 time-out

// ---------------------------------------------------------------------------------------
// int 16h: keyboard
// ---------------------------------------------------------------------------------------

constexpr uint8_t keyboardRead = 0x00;          // wait for a key; AX key word
constexpr uint8_t keyboardPoll = 0x01;          // ZF clear and AX key word when one waits
constexpr uint8_t keyboardShiftFlags = 0x02;    // AL shift flags
constexpr uint8_t keyboardStore = 0x05;         // CX key word into the queue; AL 0 stored
constexpr uint8_t keyboardReadEnhanced = 0x10;  // as 00h, with the 101-key keyboard's keys
constexpr uint8_t keyboardPollEnhanced = 0x11;  // as 01h, with the 101-key keyboard's keys
// AX FDFFh: the beep's notice through int 16h (output/beep.cpp), for whatever listens
// there; a PC BIOS answers nothing, the virtual PC logs it, the terminal host rings the
// terminal's bell.
constexpr uint16_t speakerNoticeCall = 0xFDFF;

void keyboardInterrupt(Registers& regs);  // int 16h through the current vector

// DOS's idle call (int 28h), which DOS makes while a console read waits for a key, handed
// to the keyboard hook: int 28h points at a stub that calls int 16h with AX = idleCall,
// which the keyboard hook answers, and then passes the idle call on to the handler that
// was there before. (An int 16h call shares the keyboard hook's entry and stack.)
constexpr uint16_t idleCall = IDLE_CALL;
void forwardIdleCalls();

// ---------------------------------------------------------------------------------------
// int 17h: printers
// ---------------------------------------------------------------------------------------

uint8_t printerSend(uint8_t printer, uint8_t character);  // 00h, DX printer 0-1: AH status

// ---------------------------------------------------------------------------------------
// int 1Ah: time of day
// ---------------------------------------------------------------------------------------

struct TickReading {
    uint32_t ticks;    // CX:DX, about 18.2 a second since midnight
    uint8_t midnight;  // AL: nonzero once after midnight has passed
};

TickReading timerTicks();  // 00h

// The same count and flag read from the BIOS data area (0040:006Ch, 32 bits, and
// 0040:0070h) with interrupts off, so that the timer interrupt cannot change the count
// half-read. Unlike function 00h this leaves the midnight flag set for DOS, which learns
// from it that the date has changed.
TickReading biosTickCount();

// ---------------------------------------------------------------------------------------
// int 21h: DOS
// ---------------------------------------------------------------------------------------

struct alignas(4) DosResult {  // 8 bytes: returned in two registers
    uint16_t ax;  // value, or the DOS error code when carry is set
    uint16_t dx;  // high word of 32-bit results (seek)
    bool carry;
};

struct alignas(4) DosDate {  // 8 bytes: returned in two registers
    uint16_t year;   // 1980-2107
    uint8_t month;   // 1-12
    uint8_t day;     // 1-31
    uint8_t weekday; // 0 Sunday
};

struct DosTime {
    uint8_t hour;    // 0-23
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};

// DOS's own error codes (AX after a failed call), the one vocabulary of every machine.
constexpr uint16_t dosInvalidFunction = 1;
constexpr uint16_t dosFileNotFound = 2;
constexpr uint16_t dosPathNotFound = 3;
constexpr uint16_t dosNoHandleLeft = 4;
constexpr uint16_t dosAccessDenied = 5;
constexpr uint16_t dosInvalidHandle = 6;
constexpr uint16_t dosInvalidBlock = 9;
constexpr uint16_t dosInvalidAccessCode = 12;
constexpr uint16_t dosInvalidDrive = 15;
constexpr uint16_t dosGeneralFailure = 0x1F;
constexpr uint16_t dosFailOnCriticalError = 83;  // int 24h answered Fail

constexpr uint8_t dosAccessRead = 0;
constexpr uint8_t dosAccessWrite = 1;
constexpr uint8_t dosAccessReadWrite = 2;

constexpr uint8_t dosSeekFromStart = 0;
constexpr uint8_t dosSeekFromCurrent = 1;
constexpr uint8_t dosSeekFromEnd = 2;

void dosPrintText(const char* dollarText);                                // 09h: text up to "$"
uint8_t dosCurrentDrive();                                                // 19h: 0 = A
uint16_t dosVersion();                                                    // 30h: major high, minor low (3.10: 030Ah)
void dosSetVector(uint8_t vector, FarPointer handler);                   // 25h
DosDate dosGetDate();                                                     // 2Ah
DosTime dosGetTime();                                                     // 2Ch
FarPointer dosInDosAddress();                                             // 34h: ES:BX of the InDOS byte
FarPointer dosGetVector(uint8_t vector);                                  // 35h
DosResult dosCreate(const char* name, uint16_t attribute);               // 3Ch: AX handle
DosResult dosOpen(const char* name, uint8_t access);                     // 3Dh: AX handle
DosResult dosClose(uint16_t handle);                                      // 3Eh
DosResult dosRead(uint16_t handle, void* buffer, uint16_t count);        // 3Fh: AX bytes read
DosResult dosWrite(uint16_t handle, const void* buffer, uint16_t count); // 40h: AX bytes written
DosResult dosSeek(uint16_t handle, uint8_t origin, uint32_t offset);     // 42h: DX:AX new position
DosResult dosIoctlWrite(uint16_t handle, const void* data, uint16_t count); // 4403h: control data
DosResult dosCurrentDirectory(uint8_t drive, char* path64);              // 47h: DL 0 = current drive
DosResult dosReleaseMemory(uint16_t segment);                             // 49h
[[noreturn]] void dosExit(uint8_t exitCode);                              // 4Ch
void dosSetProcess(uint16_t psp);                                         // 50h
uint16_t dosGetProcess();                                                 // 51h: BX current PSP
[[noreturn]] void dosStayResident(uint16_t bytesFromPsp);                // int 27h: DX bytes kept

// The highest byte that ends a file name typed in a name field. DOS's names hold no
// blanks: 20h, a name ends at its first blank or control byte. Where the drives are named
// as Linux names its files (the terminal host), names may hold blanks: 1Fh, a name ends
// at a control byte, and that DOS kernel passes over the blanks after its last character.
uint8_t highestNameEndingByte();

// The bytes of memory DOS gave the running program: from its program segment prefix to
// the segment in PSP:0002 where its memory block ends. Staying resident with more would
// leave the TextBuffer over the next block (in real mode, dosStayResident refuses then).
uint32_t programMemoryBytes();

// The running program's own program segment prefix.
const char* commandTail();        // PSP:81h, the text of the command tail, ending in CR
uint16_t environmentSegment();    // PSP:2Ch, NUL-terminated name=value strings, then a NUL
