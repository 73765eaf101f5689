// CFGFIND.COM: the configuration file's search and parse on their own, as the installer
// runs them, then a line for each thing they leave: configPath, the speech device's name
// and control strings, and the beep switch. A refused file ends the program before, with
// its message and exit code 1.
#include "core/resident_state.h"
#include "install/config_file.h"
#include "platform/services.h"

namespace {

char line[128];

void printLine(const char* label, const char* text, uint8_t length) {
    uint8_t at = 0;
    for (; label[at] != '\0'; ++at) line[at] = label[at];
    for (uint8_t i = 0; i < length; ++i) line[at++] = text[i];
    line[at++] = '\r';
    line[at++] = '\n';
    line[at] = '$';
    dosPrintText(line);
}

uint8_t lengthOf(const char* text) {
    uint8_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

}  // namespace

void startProgram() {
    findConfigFile();
    printLine("configPath=", residentState.configPath, lengthOf(residentState.configPath));
    printLine("device=", residentState.speechDeviceName, lengthOf(residentState.speechDeviceName));
    for (const ControlString& slot : residentState.speechControlStrings) {
        if (slot.length != 0) printLine("string=", slot.text, slot.length);
    }
    printLine("beep=", optionOn(optBeep) ? "on" : "off", optionOn(optBeep) ? 2 : 3);
    dosExit(0);
}
