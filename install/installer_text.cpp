/*
 * Sends the installer's texts to DOS and ends the program on request.
 */
#include "install/installer_text.h"

#include "platform/services.h"

void printText(const char* dollarText) { dosPrintText(dollarText); }

void endWithText(const char* dollarText, uint8_t exitCode) {
    printText(dollarText);
    dosExit(exitCode);
}
