// FOREGRND.COM: the foreground program of the DOSBox tests. It asks the presence query
// and an ordinary equipment-list call through int 11h (PRESENCE.BIN), puts the screen of
// SCREEN.BIN on the display (4000 bytes of cells, then the cursor row and column), then
// reads keys through int 16h with function 00h (10h when the command tail says "10")
// until the key word 0000h, and writes every key word it received to RECEIVED.BIN.
// A tail word "M" and a mode in hex sets that video mode first (M7: monochrome text at
// B000h; M87: the same, set without clearing the screen). With the tail word "P" it only
// polls: int 16h functions 01h, 11h and 02h and ordinary int 11h calls, many times each,
// and ends (exit code 0) without reading a key or asking the presence query.
// The tail word "Q" ends the reads at Ctrl-Q (1011h) as well: a keyboard types 0000h
// only as Ctrl-Break, which DOS acts on too.
// The tail word "H" reads standard input with DOS 3Fh instead, a byte at a time, until a
// read gives none (Ctrl-Z typed at the start of a line): each byte a word of RECEIVED.BIN.
// The tail word "STUCK" sets the resident copy's popupActive after the presence query, as
// a pop-up cut short by a disk error leaves it.
#include "core/interrupt_hooks.h"
#include "core/resident_state.h"
#include "platform/services.h"

namespace {

constexpr uint16_t screenCells = 80 * 25;
constexpr uint16_t endOfKeys = 0x0000;
constexpr uint16_t ctrlQ = 0x1011;
constexpr uint16_t maximumKeys = 2048;
constexpr uint16_t biosEquipmentWord = 0x0010;
constexpr uint8_t headerBytes = sizeof(ResidentHeader);
constexpr uint8_t headerPopupActive = 0x03;
constexpr uint8_t idStringBytes = 14;
constexpr uint8_t configPathBytes = 93;
constexpr uint8_t memoryBlockHeaderBytes = 16;
constexpr uint16_t residentStartBytes = 256;  // the header, the settings and the path
// PARLOTEX.COM's header lies at offset 100h: its segment is 10h above the program's own.
constexpr uint16_t headerParagraphsAbovePsp = 0x10;

uint16_t received[maximumKeys];
uint8_t screen[screenCells * 2 + 2];
uint8_t presence[2 * 6 + headerBytes + idStringBytes + configPathBytes + 2 * memoryBlockHeaderBytes +
                 residentStartBytes + 2 * 2];

uint8_t* putWord(uint8_t* at, uint16_t word) {
    at[0] = lowByte(word);
    at[1] = highByte(word);
    return at + 2;
}

uint8_t* copyFar(uint8_t* at, uint16_t segment, uint16_t offset, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        *at++ = peekByte(segment, static_cast<uint16_t>(offset + i));
    }
    return at;
}

void writeFile(const char* name, const void* data, uint16_t count) {
    const DosResult created = dosCreate(name, 0);
    if (!created.carry) {
        dosWrite(created.ax, data, count);
        dosClose(created.ax);
    }
}

// PRESENCE.BIN: the query's AX BX CX DX, an ordinary call's AX and the BIOS equipment
// word, then (when CX is a segment) the header, the id string, the configuration path and
// the memory control blocks DOS keeps in front of the resident program and of the
// environment its prefix names (owner at offset 1, 0 once given back; size in paragraphs
// at offset 3), the resident block's first 256 bytes, which hold the header, the
// settings and the configuration path; last the AX and CX of a toggle request with a
// wrong guard (passed on by the hook).
uint16_t askPresence() {
    Registers query{};
    query.ax = presenceFunction;
    query.bx = presenceSignature;
    query.cx = 0;
    query.dx = 0x1234;
    equipmentInterrupt(query);
    Registers ordinary{};
    equipmentInterrupt(ordinary);
    uint8_t* at = presence;
    at = putWord(at, query.ax);
    at = putWord(at, query.bx);
    at = putWord(at, query.cx);
    at = putWord(at, query.dx);
    at = putWord(at, ordinary.ax);
    at = putWord(at, peekWord(biosDataSegment, biosEquipmentWord));
    if (query.cx != 0) {
        at = copyFar(at, query.cx, 0, headerBytes);
        at = copyFar(at, query.cx, peekWord(query.cx, 0x0C), idStringBytes);
        at = copyFar(at, query.cx, peekWord(query.cx, 0x0A), configPathBytes);
        const uint16_t residentPsp = static_cast<uint16_t>(query.cx - headerParagraphsAbovePsp);
        at = copyFar(at, static_cast<uint16_t>(residentPsp - 1), 0, memoryBlockHeaderBytes);
        const uint16_t environment = peekWord(residentPsp, 0x2C);
        at = copyFar(at, static_cast<uint16_t>(environment - 1), 0, memoryBlockHeaderBytes);
        at = copyFar(at, query.cx, 0, residentStartBytes);
    }
    Registers wrongGuard{};
    wrongGuard.ax = presenceFunction;
    wrongGuard.bx = toggleFunction;
    wrongGuard.cx = 0x1234;
    wrongGuard.dx = 0x0001;
    equipmentInterrupt(wrongGuard);
    at = putWord(at, wrongGuard.ax);
    at = putWord(at, wrongGuard.cx);
    writeFile("PRESENCE.BIN", presence, static_cast<uint16_t>(at - presence));
    return query.cx;
}

uint16_t textSegment(uint8_t mode) { return (mode & 0x7F) == 7 ? 0xB000 : 0xB800; }

void showScreen(uint8_t mode) {
    const DosResult opened = dosOpen("SCREEN.BIN", dosAccessRead);
    if (opened.carry) {
        return;
    }
    dosRead(opened.ax, screen, sizeof screen);
    dosClose(opened.ax);
    for (uint16_t at = 0; at < screenCells * 2; ++at) {
        pokeByte(textSegment(mode), at, screen[at]);
    }
    videoSetCursor(0, screen[screenCells * 2], screen[screenCells * 2 + 1]);
}

uint8_t hexDigit(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); }

// One or two hex digits (upper case).
uint8_t hexNumber(const char* at) {
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    uint8_t value = hexDigit(at[0]);
    if (isHex(at[1])) value = static_cast<uint8_t>(value * 16 + hexDigit(at[1]));
    return value;
}

void pollOnly() {
    constexpr uint8_t pollFunctions[] = {keyboardPoll, keyboardPollEnhanced, keyboardShiftFlags};
    for (uint8_t round = 0; round < 100; ++round) {
        for (const uint8_t function : pollFunctions) {
            Registers poll{};
            poll.setAh(function);
            keyboardInterrupt(poll);
        }
        Registers ordinary{};
        equipmentInterrupt(ordinary);
    }
    dosExit(0);
}

struct TailWords {
    bool pollOnly = false;
    uint8_t readFunction = keyboardRead;
    uint8_t videoMode = 0xFF;  // none asked for
    bool stuck = false;
    bool standardInput = false;
    uint16_t lastKey = endOfKeys;
};

TailWords readTail() {
    TailWords words;
    for (const char* at = commandTail(); *at != '\r' && *at != 0; ++at) {
        if (at[0] == '1' && at[1] == '0') words.readFunction = keyboardReadEnhanced;
        if (at[0] == 'M') words.videoMode = hexNumber(at + 1);
        if (at[0] == 'P') words.pollOnly = true;
        if (at[0] == 'Q') words.lastKey = ctrlQ;
        if (at[0] == 'H') words.standardInput = true;
        if (at[0] == 'S' && at[1] == 'T' && at[2] == 'U' && at[3] == 'C' && at[4] == 'K') words.stuck = true;
    }
    return words;
}

}  // namespace

void startProgram() {
    const TailWords tail = readTail();
    const uint8_t function = tail.readFunction;
    if (tail.pollOnly) pollOnly();
    const uint16_t resident = askPresence();
    if (tail.stuck && resident != 0) pokeByte(resident, headerPopupActive, 1);
    if (tail.videoMode != 0xFF) videoSetMode(tail.videoMode);
    showScreen(videoGetState().mode);
    uint16_t count = 0;
    for (uint8_t byte = 0; tail.standardInput && count < maximumKeys; received[count++] = byte) {
        const DosResult read = dosRead(0, &byte, 1);
        if (read.carry || read.ax == 0) break;
    }
    for (; !tail.standardInput;) {
        Registers regs{};
        regs.setAh(function);
        keyboardInterrupt(regs);
        if (regs.ax == endOfKeys || regs.ax == tail.lastKey || count == maximumKeys) break;
        received[count++] = regs.ax;
    }
    writeFile("RECEIVED.BIN", received, static_cast<uint16_t>(count * 2));
    dosExit(0);
}
