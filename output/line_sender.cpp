#include "output/line_sender.h"

#include "core/resident_state.h"
#include "screen/drawing.h"
#include "output/beep.h"
#include "output/name_fields.h"
#include "output/speech.h"
#include "output/status_texts.h"
#include "platform/services.h"

namespace {

// On a PC BIOS, bit 7 of the printer status means "not busy": a ready printer answers
// 90h. A character failed when the status shows time-out, I/O error or out of paper.
constexpr uint8_t printerFailureBits = 0x29;
// The serial port's line status has bit 7 for time-out.
constexpr uint8_t serialFailureBits = 0x80;

struct [[gnu::packed]] PortTarget {  // packed: the table stays resident
    char name[2];
    uint8_t (*send)(uint8_t unit, uint8_t character);  // int 17h 00h or int 14h 01h
    uint8_t failureBits;
    uint8_t unit;  // DX
    OptionLine endOfLine;
};

constexpr PortTarget portTargets[] = {
    {{'p', '1'}, printerSend, printerFailureBits, 0, optPrinterCrLf},
    {{'p', '2'}, printerSend, printerFailureBits, 1, optPrinterCrLf},
    {{'s', '1'}, serialSend, serialFailureBits, 0, optSerialCrLf},
    {{'s', '2'}, serialSend, serialFailureBits, 1, optSerialCrLf},
};

constexpr uint8_t blank = 0x20;
constexpr uint8_t slash = '/';
constexpr uint8_t firstEscapable = 0x40;  // the at sign
constexpr uint8_t lastEscapable = 0x60;   // the grave accent
constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t noColumn = 0xFF;

// The port the WRITE field names, or none: its first two bytes exactly, then a byte of
// 20h or below (whatever follows that is not looked at).
const PortTarget* portTargetNamed(const uint8_t* field) {
    if (!endsName(field[2])) return nullptr;
    for (const PortTarget& target : portTargets) {
        if (field[0] == static_cast<uint8_t>(target.name[0]) &&
            field[1] == static_cast<uint8_t>(target.name[1])) {
            return &target;
        }
    }
    return nullptr;
}

uint8_t characterAt(uint8_t row, uint8_t column) { return readMenuCell(row, column).character; }

// The row's last column whose character is not 20h, or noColumn.
uint8_t lastSentColumn(uint8_t row) {
    for (uint8_t column = lastColumn + 1; column-- > 0;) {
        if (characterAt(row, column) != blank) return column;
    }
    return noColumn;
}

struct Escaped {
    uint8_t character;
    uint8_t width;  // columns it takes on screen
};

// The character to send for the cell at `column`, slash escapes applied. A "/" in the
// last column is taken as followed by a blank.
Escaped escapedAt(uint8_t row, uint8_t column) {
    const uint8_t character = characterAt(row, column);
    if (character != slash) return {character, 1};
    const uint8_t next = column < lastColumn ? characterAt(row, static_cast<uint8_t>(column + 1))
                                             : blank;
    if (next == slash) return {slash, 2};
    if (next >= firstEscapable && next <= lastEscapable) {
        return {static_cast<uint8_t>(next - firstEscapable), 2};
    }
    return {slash, 1};
}

bool sent(const PortTarget& target, uint8_t character) {
    return (target.send(target.unit, character) & target.failureBits) == 0;
}

void nothingToSend() {
    showStatus(StatusMessage::nothingToSend);
    beepIfEnabled();
}

void sendToPort(const PortTarget& target, uint8_t row, uint8_t startColumn) {
    const uint8_t last = lastSentColumn(row);
    if (last == noColumn || startColumn > last) {
        nothingToSend();
        return;
    }
    for (uint16_t column = startColumn; column <= last;) {
        const Escaped escaped = escapedAt(row, static_cast<uint8_t>(column));
        if (!sent(target, escaped.character)) {
            showStatus(StatusMessage::offLine);
            beepIfEnabled();
            return;
        }
        column = static_cast<uint16_t>(column + escaped.width);
    }
    if (optionOn(target.endOfLine)) {
        target.send(target.unit, carriageReturn);  // statuses not looked at
        target.send(target.unit, lineFeed);
    }
}

}  // namespace

void sendLine(MenuCursor cursor, uint8_t startColumn) {
    captureNameFields();
    const uint8_t* field = writeFieldText();
    if (fieldStartsBlank(field)) {
        nothingToSend();
        return;
    }
    const PortTarget* target = portTargetNamed(field);
    if (target == nullptr) {
        sendLineToSpeech(cursor);
        return;
    }
    sendToPort(*target, cursor.row, startColumn);
}
