// The READ and WRITE fields of menu row 0, taken off the screen into the NameRow
// template: they are the names of the file operations and are drawn again at the next
// pop-up.
//
//   captureNameFields  the characters (not the attributes) of row 0, columns 5-38 and
//                      46-79, into the same columns of the NameRow
//   copyFieldName      a field's name into a 35-byte buffer: its characters up to the
//                      first byte that ends a name (highestNameEndingByte: on DOS 20h and
//                      below), at most all 34, then a NUL
//   fieldStartsBlank   true when the field's first byte is 20h or below (no name)
#pragma once

#include <stdint.h>

constexpr uint8_t nameFieldLength = 34;
constexpr uint8_t readFieldStart = 5;
constexpr uint8_t writeFieldStart = 46;

// A byte that ends a name, or stands for none: blanks and control characters.
inline bool endsName(uint8_t character) { return character <= 0x20; }

void captureNameFields();
const uint8_t* readFieldText();   // the ReadField of the NameRow, 34 characters
const uint8_t* writeFieldText();  // the WriteField of the NameRow, 34 characters
bool fieldStartsBlank(const uint8_t* field);
void copyFieldName(const uint8_t* field, char* name);
