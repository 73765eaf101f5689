// SERVICES.COM: the platform's service wrappers against real DOS and BIOS answers, each
// where its registers are easy to get wrong: answers in ES:BX, DX:AX, AH or the carry,
// arguments in DS:DX from another segment, in ES or in SI. Prints one line per service
// ("name value") and ends with exit code 0. Run from C:\SUB, which holds nothing.
#include "platform/services.h"

namespace {

char hexDigit(uint8_t value) { return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10); }

// DOS ends a printed text at '$', not at a zero, so each character goes out in a two-character
// string of its own. A '$' in the text itself prints nothing.
void printText(const char* text) {
    char one[] = "?$";
    for (; *text != 0; ++text) {
        one[0] = *text;
        dosPrintText(one);
    }
}

// Fills the digits from the right, low nibble first; index 0 keeps the blank that parts the number
// from what stands before it. 0x002A prints as " 002A".
void printWord(uint16_t value) {
    char text[] = " 0000$";
    for (int digit = 4; digit >= 1; --digit) {
        text[digit] = hexDigit(value & 0x0F);
        value = static_cast<uint16_t>(value >> 4);
    }
    dosPrintText(text);
}

void line(const char* name, uint16_t value) {
    printText(name);
    printWord(value);
    dosPrintText("\r\n$");
}

void line(const char* name, uint16_t first, uint16_t second) {
    printText(name);
    printWord(first);
    printWord(second);
    dosPrintText("\r\n$");
}

// The DOS error code, or 0 when the call worked.
uint16_t errorOf(DosResult result) { return result.carry ? result.ax : 0; }

void fileServices() {
    const DosResult created = dosCreate("DATA.TXT", 0);
    line("create", errorOf(created));
    const uint16_t handle = created.ax;
    const DosResult written = dosWrite(handle, "0123456789", 10);
    line("write", errorOf(written), written.ax);
    // DX:AX holds the new position, printed high word first: the ten bytes written give "0000
    // 000A".
    const DosResult end = dosSeek(handle, dosSeekFromEnd, 0x00000000);
    line("seek end", end.dx, end.ax);
    // A position above 64 KB and past the end of the file, which DOS allows. It is the one seek
    // here with DX not zero, so "0001 2345" shows both halves in their places.
    const DosResult far = dosSeek(handle, dosSeekFromStart, 0x00012345);
    line("seek far", far.dx, far.ax);
    const DosResult third = dosSeek(handle, dosSeekFromStart, 3);
    line("seek 3", third.dx, third.ax);
    // Twice the size of the read and zeroed, so that the four bytes, "3456" from position 3, are
    // followed by the zero printText stops at.
    char buffer[8] = {};
    const DosResult read = dosRead(handle, buffer, 4);
    line("read", errorOf(read), read.ax);
    printText("read text ");
    printText(buffer);
    dosPrintText("\r\n$");
    line("close", errorOf(dosClose(handle)));
    line("close again", errorOf(dosClose(handle)));
    line("open missing", errorOf(dosOpen("NOFILE.TXT", dosAccessRead)));
    line("ioctl on the console refused", errorOf(dosIoctlWrite(0, "x", 1)) != 0);
}

void directoryServices() {
    // DOS wants 64 bytes here and writes the path without drive letter or leading backslash: from
    // C:\SUB the text is "SUB".
    char path[64] = {};
    const DosResult directory = dosCurrentDirectory(0, path);
    line("directory", errorOf(directory));
    printText("directory text ");
    printText(path);
    dosPrintText("\r\n$");
    line("drive", dosCurrentDrive());
}

// A vector set from a far pointer in another segment and read back, then put back.
void vectorServices() {
    constexpr uint8_t spareVector = 0x66;
    const FarPointer before = dosGetVector(spareVector);
    // Offset first, then segment, so the line prints "1234 5678". The address leads nowhere: the
    // vector may only be read until the old one is back.
    dosSetVector(spareVector, FarPointer{0x5678, 0x1234});
    const FarPointer set = dosGetVector(spareVector);
    line("vector", set.segment, set.offset);
    line("vector table", interruptVector(spareVector) == set);
    dosSetVector(spareVector, before);
    line("vector restored", dosGetVector(spareVector) == before);
}

void processServices() {
    const uint16_t own = dosGetProcess();
    line("process is own segment", own == segmentOf(nullptr));
    // DOS finds open files through the current process, so nothing is printed until the program's
    // own segment is set again; `other` waits for its line.
    dosSetProcess(0x1234);
    const uint16_t other = dosGetProcess();
    dosSetProcess(own);
    line("process set", other);
    line("process back", dosGetProcess() == own);
    const FarPointer inDos = dosInDosAddress();
    line("indos", inDos.segment != 0, peekByte(inDos.segment, inDos.offset));
    line("release no block", errorOf(dosReleaseMemory(0x0001)) != 0);
}

void biosServices() {
    line("printer time-out", printerSend(0, 'x') & 0x01);
    line("serial status", serialSend(0, 'x'));
    Registers equipment{};
    equipmentInterrupt(equipment);
    line("equipment", equipment.ax != 0);
    Registers poll{};
    poll.ax = makeWord(keyboardPoll, 0);
    keyboardInterrupt(poll);
    // The poll answers in the zero flag: set means that no key is waiting.
    line("keyboard poll empty", poll.zero());
    const TickReading first = timerTicks();
    const TickReading second = timerTicks();
    line("ticks onward", second.ticks >= first.ticks && first.ticks != 0);
    const DosDate date = dosGetDate();
    line("date plausible", date.year >= 1980 && date.month >= 1 && date.month <= 12 &&
                               date.day >= 1 && date.day <= 31 && date.weekday <= 6);
    const DosTime time = dosGetTime();
    line("time plausible", time.hour <= 23 && time.minute <= 59 && time.second <= 59 &&
                               time.hundredths <= 99);
}

// Cursor, shape, cells and scrolling on page 0, read back through the BIOS.
void videoServices() {
    videoSetCursor(0, 5, 7);
    videoSetCursorShape(6, 7);
    const CursorState cursor = videoGetCursor(0);
    line("cursor", makeWord(cursor.row, cursor.column), makeWord(cursor.startLine, cursor.endLine));
    // Three cells from the cursor on, columns 7 to 9; this write leaves the cursor where it is.
    // Reading back column 9 checks the count.
    videoWriteCell(0, 'X', 0x1E, 3);
    videoSetCursor(0, 5, 9);
    const Cell cell = videoReadCell(0);
    line("cell", cell.character, cell.attribute);
    videoTeletype('T', 0, 0x07);
    line("teletype moves", videoGetCursor(0).column);
    // Zero lines means clear the whole window, here row 5 across 80 columns. Column 8, an 'X'
    // until now, must come back as a blank in attribute 4Fh.
    videoScrollUp(0, 0x4F, 5, 0, 5, 79);
    videoSetCursor(0, 5, 8);
    const Cell cleared = videoReadCell(0);
    line("cleared", cleared.character, cleared.attribute);
    const VideoState video = videoGetState();
    line("video", video.mode, video.columns);
    line("page", video.page);
}

}  // namespace

void startProgram() {
    fileServices();
    directoryServices();
    vectorServices();
    processServices();
    biosServices();
    videoServices();
    dosExit(0);
}
