// DEVICES.COM: the printers, serial ports and speech device of the DOSBox tests, which
// DOSBox lacks (its int 17h times out, its int 14h answers 80h, it loads no device
// drivers). Started with a tail of units to put off line ("P2", "S1", ...), it hooks
// int 17h, 14h and 21h (devices_entry.S) and stays resident. Started again with the tail
// "D", it finds the resident copy through the int 17h vector and writes what was sent to
// PRINTER1.OUT, PRINTER2.OUT, SERIAL1.OUT, SERIAL2.OUT and the speech device's records
// to SPEECH.OUT. Exit code 1 when the resident copy is not there, 2 when a file cannot
// be written.
#include "tests/dos/programs/hooking_resident.h"

extern "C" {
extern FarPointer standInPrevious[3];
extern uint8_t standInOffLine[4];
extern uint16_t standInPortCounts[4];
extern uint8_t standInPortBytes[4][512];
extern uint16_t standInSpeechCount;
extern uint8_t standInSpeechLog[4096];
void standInPrinterEntry();
void standInSerialEntry();
void standInDosEntry();
}

namespace {

constexpr HookedVector hookedVectors[] = {
    {0x17, standInPrinterEntry},
    {0x14, standInSerialEntry},
    {0x21, standInDosEntry},
};

constexpr const char* portFiles[] = {"PRINTER1.OUT", "PRINTER2.OUT", "SERIAL1.OUT", "SERIAL2.OUT"};

// Our own data's offsets are the same in the resident copy, which is this very program.
uint8_t copied[4096];

uint16_t offsetOfEntry(void (*entry)()) { return offsetOf(reinterpret_cast<const void*>(entry)); }

void copyFromResident(uint16_t segment, const void* ours, uint16_t count) {
    const uint16_t at = offsetOf(ours);
    for (uint16_t i = 0; i < count; ++i) copied[i] = peekByte(segment, static_cast<uint16_t>(at + i));
}

uint16_t residentWord(uint16_t segment, const void* ours) { return peekWord(segment, offsetOf(ours)); }

void writeFile(const char* name, uint16_t count) {
    const DosResult created = dosCreate(name, 0);
    if (created.carry) {
        dosPrintText("DEVICES: cannot write a file\r\n$");
        dosExit(2);
    }
    dosWrite(created.ax, copied, count);
    dosClose(created.ax);
}

void dumpResident() {
    const FarPointer printer = dosGetVector(0x17);
    if (printer.offset != offsetOfEntry(standInPrinterEntry)) {
        dosPrintText("DEVICES: not resident\r\n$");
        dosExit(1);
    }
    for (uint8_t port = 0; port < 4; ++port) {
        const uint16_t count = residentWord(printer.segment, &standInPortCounts[port]);
        copyFromResident(printer.segment, standInPortBytes[port], count);
        writeFile(portFiles[port], count);
    }
    const uint16_t count = residentWord(printer.segment, &standInSpeechCount);
    copyFromResident(printer.segment, standInSpeechLog, count);
    writeFile("SPEECH.OUT", count);
    dosExit(0);
}

// "P1" "P2" "S1" "S2" anywhere in the tail.
void takeOffLineUnits(const char* tail) {
    for (; *tail != '\r' && *tail != '\0'; ++tail) {
        const char unit = tail[1];
        if ((tail[0] == 'P' || tail[0] == 'S') && (unit == '1' || unit == '2')) {
            standInOffLine[(tail[0] == 'S' ? 2 : 0) + (unit - '1')] = 1;
        }
    }
}

}  // namespace

void startProgram() {
    const char* tail = commandTail();
    while (*tail == ' ') ++tail;
    if (*tail == 'D') dumpResident();
    takeOffLineUnits(tail);
    hookAndStayResident(hookedVectors, standInPrevious);
}
