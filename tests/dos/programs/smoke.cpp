// SMOKE.COM: the real-mode start-up and a few platform services, end to end. Prints what
// it sees and ends with exit code 7; the start-up must have zeroed its uninitialised data.
#include "platform/services.h"

namespace {

uint16_t zeroAtStart[64];

char hexDigit(uint8_t value) { return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10); }

void printByte(uint8_t value) {
    char text[] = "00$";
    text[0] = hexDigit(value >> 4);
    text[1] = hexDigit(value & 0x0F);
    dosPrintText(text);
}

bool allZero() {
    for (uint16_t word : zeroAtStart) {
        if (word != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

void startProgram() {
    dosPrintText("PARLOTEX real-mode start-up\r\n$");
    dosPrintText(allZero() ? "uninitialised data: zero\r\n$" : "uninitialised data: NOT ZERO\r\n$");
    const VideoState video = videoGetState();
    dosPrintText("video mode $");
    printByte(video.mode);
    dosPrintText(" columns $");
    printByte(video.columns);
    dosPrintText("\r\ncommand tail:$");
    const char* tail = commandTail();
    char one[] = "?$";
    for (uint8_t i = 0; tail[i] != '\r' && i < 127; ++i) {
        one[0] = tail[i];
        dosPrintText(one);
    }
    dosPrintText("\r\n$");
    dosExit(7);
}
