#include "output/name_fields.h"

#include "core/resident_state.h"
#include "platform/services.h"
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
    const uint8_t highestEnding = highestNameEndingByte();
    const uint8_t* const end = field + nameFieldLength;
    while (field < end && *field > highestEnding) *name++ = static_cast<char>(*field++);
    *name = '\0';
}
