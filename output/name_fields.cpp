#include "output/name_fields.h"

#include "core/resident_state.h"
#include "platform/services.h"
#include "screen/drawing.h"

namespace {

constexpr uint8_t blank = 0x20;

void captureField(uint8_t start) {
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

uint8_t fieldNameLength(const uint8_t* field) {
    const uint8_t lastInName = dosNamesHoldBlanks() ? blank : static_cast<uint8_t>(blank + 1);
    uint8_t length = 0;
    for (uint8_t at = 0; at < nameFieldLength && field[at] >= blank; ++at) {
        if (field[at] < lastInName) break;  // a blank, where it ends a name
        if (field[at] != blank) length = static_cast<uint8_t>(at + 1);
    }
    return length;
}

void copyFieldName(const uint8_t* field, char* name) {
    const uint8_t length = fieldNameLength(field);
    for (uint8_t at = 0; at < length; ++at) name[at] = static_cast<char>(field[at]);
    name[length] = '\0';
}
