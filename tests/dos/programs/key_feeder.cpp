// KEYFEED.COM: a resident key feeder for the DOSBox tests, installed before PARLOTEX.
// It answers the key reads of int 16h (00h, 10h) from the script KEYS.BIN, so a test
// can type any number of keys (DOSBox's own buffer holds 15). The script is 16-bit
// little-endian words: each is a key word to deliver, except `dumpScreen`, which writes
// the screen as it is at that read (video memory, then cursor row, column and shape,
// mode, columns and the read's function, 00h or 10h) to SCREEN01.BIN, SCREEN02.BIN, ...
// before the next key is delivered.
// Once the script is used up, reads go on to the BIOS. Every other function passes on.
#include "platform/services.h"

namespace {

constexpr uint16_t dumpScreen = 0xFFFE;
constexpr uint16_t maximumScriptWords = 4096;
constexpr uint16_t screenCells = 80 * 25;
constexpr uint16_t biosActivePageStart = 0x004E;  // BIOS data: offset of the active page

uint16_t script[maximumScriptWords];
uint16_t scriptWords;
uint16_t nextWord;
uint8_t dumpsWritten;
uint8_t dump[screenCells * 2 + 7];
char dumpName[] = "SCREEN00.BIN";
FarPointer previousKeyboard;

uint16_t videoSegment(uint8_t mode) { return (mode & 0x7F) == 7 ? 0xB000 : 0xB800; }

void nameNextDump() {
    ++dumpsWritten;
    dumpName[6] = static_cast<char>('0' + dumpsWritten / 10);
    dumpName[7] = static_cast<char>('0' + dumpsWritten % 10);
}

void writeScreenDump(uint8_t readFunction) {
    const VideoState video = videoGetState();
    const uint16_t segment = videoSegment(video.mode);
    const uint16_t start = peekWord(biosDataSegment, biosActivePageStart);
    for (uint16_t at = 0; at < screenCells * 2; ++at) {
        dump[at] = peekByte(segment, static_cast<uint16_t>(start + at));
    }
    const CursorState cursor = videoGetCursor(video.page);
    uint8_t* after = dump + screenCells * 2;
    after[0] = cursor.row;
    after[1] = cursor.column;
    after[2] = cursor.startLine;
    after[3] = cursor.endLine;
    after[4] = video.mode;
    after[5] = video.columns;
    after[6] = readFunction;
    nameNextDump();
    const DosResult created = dosCreate(dumpName, 0);
    if (created.carry) {
        return;
    }
    dosWrite(created.ax, dump, sizeof dump);
    dosClose(created.ax);
}

bool isRead(uint8_t function) {
    return function == keyboardRead || function == keyboardReadEnhanced;
}

STACK_ARGUMENTS HookAction feederHook(Registers& frame) {
    if (!isRead(frame.ah())) {
        return HookAction::passOn;
    }
    while (nextWord < scriptWords && script[nextWord] == dumpScreen) {
        writeScreenDump(frame.ah());
        ++nextWord;
    }
    if (nextWord == scriptWords) {
        return HookAction::passOn;
    }
    frame.ax = script[nextWord++];
    return HookAction::answered;
}

bool loadScript() {
    const DosResult opened = dosOpen("KEYS.BIN", dosAccessRead);
    if (opened.carry) {
        return false;
    }
    const DosResult read = dosRead(opened.ax, script, sizeof script);
    dosClose(opened.ax);
    scriptWords = static_cast<uint16_t>(read.ax / 2);
    return !read.carry;
}

}  // namespace

extern "C" uint8_t __bss_end[];

void startProgram() {
    if (!loadScript()) {
        dosPrintText("KEYFEED: cannot read KEYS.BIN\r\n$");
        dosExit(1);
    }
    installHook(0x16, feederHook, previousKeyboard);
    dosStayResident(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end)));
}
