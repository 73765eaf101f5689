/*
 * Names are taken from the NameRow copy, so edits on screen count only once captureNameFields has
 * run.
 */
#include "output/name_fields.h"

#include "core/resident_state.h"
#include "screen/drawing.h"

namespace {

void captureField(uint8_t start) {
    // The sum is an int; start 46 ends with column 79.
    for (uint8_t column = start; column < start + nameFieldLength; ++column) {
        residentState.NameRow[column] = readMenuCell(nameRow, column).character;
    }
}

}  // namespace

void captureNameFields() {
    captureField(readFieldStart);
    captureField(writeFieldStart);
}

const uint8_t* readFieldText() { return residentState.NameRow + readFieldStart; }
const uint8_t* writeFieldText() { return residentState.NameRow + writeFieldStart; }

bool fieldStartsBlank(const uint8_t* field) { return endsName(field[0]); }

void copyFieldName(const uint8_t* field, char* name) {
    uint8_t length = 0;
    // Length is tested first: with 34 filled columns the loop stops before reading field[34], and
    // the NUL goes to name[34].
    while (length < nameFieldLength && !endsName(field[length])) {
        name[length] = static_cast<char>(field[length]);
        ++length;
    }
    name[length] = '\0';
}
