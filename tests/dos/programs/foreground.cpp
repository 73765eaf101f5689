// FOREGRND.COM: the foreground program of the DOSBox tests. It asks the presence query
// and an ordinary equipment-list call through int 11h (PRESENCE.BIN), puts the screen of
// SCREEN.BIN on the display (4000 bytes of cells, then the cursor row and column), then
// reads keys through int 16h with function 00h (10h when the command tail says "10")
// until the key word 0000h, and writes every key word it received to RECEIVED.BIN.
// A tail word "M" and a digit sets that video mode first (M7: monochrome text at B000h).
#include "platform/services.h"

namespace {

constexpr uint16_t screenCells = 80 * 25;
constexpr uint16_t endOfKeys = 0x0000;
constexpr uint16_t maximumKeys = 2048;
constexpr uint16_t biosEquipmentWord = 0x0010;
constexpr uint16_t presenceSignature = 0x5078;
constexpr uint16_t queryFunction = 0xFFFD;
constexpr uint8_t headerBytes = 14;
constexpr uint8_t idStringBytes = 14;
constexpr uint8_t configPathBytes = 93;
constexpr uint8_t memoryBlockHeaderBytes = 16;
// PARLOTEX.COM's header lies at offset 100h: its segment is 10h above the program's own.
constexpr uint16_t headerParagraphsAbovePsp = 0x10;

uint16_t received[maximumKeys];
uint8_t screen[screenCells * 2 + 2];
uint8_t presence[2 * 6 + headerBytes + idStringBytes + configPathBytes + 2 * memoryBlockHeaderBytes];

uint8_t* putWord(uint8_t* at, uint16_t word) {
    at[0] = lowByte(word);
    at[1] = highByte(word);
    return at + 2;
}

uint8_t* copyFar(uint8_t* at, uint16_t segment, uint16_t offset, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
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
// at offset 3).
void askPresence() {
    Registers query{};
    query.ax = queryFunction;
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
    }
    writeFile("PRESENCE.BIN", presence, static_cast<uint16_t>(at - presence));
}

uint16_t textSegment(uint8_t mode) { return mode == 7 ? 0xB000 : 0xB800; }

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

struct TailWords {
    uint8_t readFunction = keyboardRead;
    uint8_t videoMode = 0xFF;  // none asked for
};

TailWords readTail() {
    TailWords words;
    for (const char* at = commandTail(); *at != '\r' && *at != 0; ++at) {
        if (at[0] == '1' && at[1] == '0') words.readFunction = keyboardReadEnhanced;
        if (at[0] == 'M' && at[1] >= '0' && at[1] <= '9') words.videoMode = static_cast<uint8_t>(at[1] - '0');
    }
    return words;
}

}  // namespace

void startProgram() {
    const TailWords tail = readTail();
    const uint8_t function = tail.readFunction;
    askPresence();
    if (tail.videoMode != 0xFF) videoSetMode(tail.videoMode);
    showScreen(videoGetState().mode);
    uint16_t count = 0;
    for (;;) {
        Registers regs{};
        regs.setAh(function);
        keyboardInterrupt(regs);
        if (regs.ax == endOfKeys || count == maximumKeys) break;
        received[count++] = regs.ax;
    }
    writeFile("RECEIVED.BIN", received, static_cast<uint16_t>(count * 2));
    dosExit(0);
}
