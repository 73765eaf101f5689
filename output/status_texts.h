// The status texts of the menu's bottom row and the error report.
//
// A status text is exactly 12 characters, written by showStatusText into columns 0-11
// of row 4 over whatever stood there. An error code is 8 bits: the low byte of a DOS
// error code, or the system's own 1 (fewer bytes written than asked) and 2 (a name field
// that starts with a byte of 20h or below).
//
//   showStatus     one of the fixed texts
//   errorTextFor   ErrorTexts[code] for codes 0-5; for 6 and up the general text
//                  "Gen.error " with the letter code + 3Bh (8 bits) and a blank
//   reportError    beep (if optBeep), the code's text, then closeFiles: the failed
//                  operation ends there and no file of the menu stays open
#pragma once

#include <stdint.h>

enum class StatusMessage : uint8_t {
    cleared,        // "════════════": every read and write starts with it
    nothingToSend,  // "nothing ════": no WRITE name, or nothing on the row to send
    offLine,        // "Off line ═══": a printer or serial port failed a character
    fileClosed,     // "File closed.": the close key closed the READ file
    endOfFile,      // "End of file.": a read brought less than a full section
};

// Error codes the system raises itself.
constexpr uint8_t errorDosBusy = 0;        // "DOS BUSY!!! "
constexpr uint8_t errorShortWrite = 1;     // "Disk full! ═"
constexpr uint8_t errorNoSuchFile = 2;     // "No such file"

void showStatus(StatusMessage message);
const char* errorTextFor(uint8_t code);
void reportError(uint8_t code);
