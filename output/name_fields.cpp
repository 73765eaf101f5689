#include "output/name_fields.h"

#include "core/resident_state.h"
#include "menu/drawing.h"
#include "menu/line_editor.h"

namespace {

void captureField(Field field) {
    for (uint8_t column = field.start; column <= field.end; ++column) {
        residentState.NameRow[column] = readMenuCell(nameRow, column).character;
    }
}

}  // namespace

void captureNameFields() {
    captureField(readField);
    captureField(writeField);
}
