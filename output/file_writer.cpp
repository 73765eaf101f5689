#include "output/file_writer.h"

#include "core/resident_state.h"
#include "screen/drawing.h"
#include "output/close_files.h"
#include "output/name_fields.h"
#include "output/status_texts.h"
#include "platform/services.h"

namespace {

constexpr uint8_t blank = 0x20;
constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;
constexpr uint16_t normalFileAttribute = 0;
constexpr uint8_t textRows = lastTextRow - firstTextRow + 1;

// Opens the WRITE file for writing, creating it when it is missing; false when DOS
// refused (reported).
bool openWriteFile() {
    copyFieldName(writeFieldText(), residentState.writeFileName);
    DosResult opened = dosOpen(residentState.writeFileName, dosAccessWrite);
    if (opened.carry && opened.ax == dosFileNotFound) {
        opened = dosCreate(residentState.writeFileName, normalFileAttribute);
    }
    if (opened.carry) {
        reportError(lowByte(opened.ax));
        return false;
    }
    residentState.fileFlags |= writeFileOpen;
    residentState.writeHandle = opened.ax;
    return true;
}

// Closing writes DOS's buffers and the file's size out, so a disk that fails only now
// (a critical error answered Fail) is reported: the rows did not reach it. The report
// closes the handle again in case DOS kept it.
void closeWriteFile() {
    const DosResult closed = dosClose(residentState.writeHandle);
    if (closed.carry) {
        reportError(lowByte(closed.ax));
        return;
    }
    residentState.fileFlags &= static_cast<uint8_t>(~writeFileOpen);
}

// One row from column 0 to its last character that is not a blank, then CR LF, after
// `length` bytes of output; returns the new length. An empty row is CR LF alone. The row
// is read once, straight into the buffer, which has room for its 80 characters.
uint16_t appendRow(uint8_t row, uint16_t length, bool& empty) {
    uint8_t* const out = residentState.LineBuffer + length;
    uint8_t width = 0;
    for (uint8_t column = 0; column < menuColumns; ++column) {
        out[column] = readMenuCell(row, column).character;
        if (out[column] != blank) width = static_cast<uint8_t>(column + 1);
    }
    out[width] = carriageReturn;
    out[width + 1] = lineFeed;
    empty = width == 0;
    return static_cast<uint16_t>(length + width + 2);
}

}  // namespace

void appendTextRows() {
    showStatus(StatusMessage::cleared);
    closeFiles();
    if (fieldStartsBlank(writeFieldText())) {
        reportError(errorNoSuchFile);
        return;
    }
    if (!openWriteFile()) return;

    // Without the end, the write would land on the file's first bytes.
    const DosResult atEnd = dosSeek(residentState.writeHandle, dosSeekFromEnd, 0);
    if (atEnd.carry) {
        reportError(lowByte(atEnd.ax));
        return;
    }

    uint16_t length = 0;
    bool empty[textRows];
    for (uint8_t row = 0; row < textRows; ++row) {
        length = appendRow(static_cast<uint8_t>(firstTextRow + row), length, empty[row]);
    }
    if (empty[0] && empty[1] && empty[2]) {
        closeWriteFile();
        return;
    }
    // Rows 3 and then 2, when empty, are not written; empty rows before text are.
    if (empty[2]) {
        length -= 2;
        if (empty[1]) length -= 2;
    }

    const DosResult written = dosWrite(residentState.writeHandle, residentState.LineBuffer, length);
    if (written.carry) {
        reportError(lowByte(written.ax));
        return;
    }
    if (written.ax < length) {
        reportError(errorShortWrite);
        return;
    }
    closeWriteFile();
}
