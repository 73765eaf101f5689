#include "menu/stamps.h"

#include "core/resident_state.h"
#include "screen/drawing.h"

constexpr char monthNames[monthCount][monthNameWidth + 1] = {
    "January   ", "February  ", "March     ", "April     ",
    "May       ", "June      ", "July      ", "August    ",
    "September ", "October   ", "November  ", "December  ",
};

namespace {

constexpr char blank = ' ';
constexpr uint8_t noon = 12;

constexpr bool everyMonthEndsInABlank() {
    for (const auto& name : monthNames) {
        if (name[monthNameWidth - 1] != blank || name[monthNameWidth] != '\0') return false;
    }
    return true;
}
static_assert(everyMonthEndsInABlank());

// Appends to the LineBuffer; the stamps are at most 18 characters, far below its size.
struct StampWriter {
    uint8_t length = 0;

    void put(char character) {
        residentState.LineBuffer[length++] = static_cast<uint8_t>(character);
    }
    void put(const char* text) {
        while (*text != '\0') put(*text++);
    }
    // Tens and units as digits; a tens digit of 0 becomes a blank when `blankTens`.
    void putTwoDigits(uint8_t value, bool blankTens) {
        const uint8_t tens = static_cast<uint8_t>(value / 10);
        put(tens == 0 && blankTens ? blank : static_cast<char>('0' + tens));
        put(static_cast<char>('0' + value % 10));
    }
    // The month's name and the one blank after it.
    void putMonthName(uint8_t month) {
        const char* name = monthNames[month - 1];
        do {
            put(*name);
        } while (*name++ != blank);
    }
    void end() { residentState.LineBuffer[length] = 0; }
};

}  // namespace

void formatDate() {
    const DosDate date = dosGetDate();
    StampWriter stamp;
    stamp.putMonthName(date.month);
    stamp.putTwoDigits(date.day, true);
    stamp.put(", ");
    // Century and year within it as two fields each: 1999, 2000, and up to DOS's last
    // year, 2107, all read as four digits.
    stamp.putTwoDigits(static_cast<uint8_t>(date.year / 100), false);
    stamp.putTwoDigits(static_cast<uint8_t>(date.year % 100), false);
    stamp.end();
}

void formatTime() {
    const DosTime time = dosGetTime();
    const bool afternoon = time.hour > noon;
    StampWriter stamp;
    stamp.putTwoDigits(static_cast<uint8_t>(afternoon ? time.hour - noon : time.hour), true);
    stamp.put(':');
    stamp.putTwoDigits(time.minute, false);
    stamp.put(afternoon ? "pm" : "am");
    stamp.end();
}

void insertStamp(MenuCursor cursor) {
    const uint8_t* text = residentState.LineBuffer;
    for (uint8_t column = cursor.column; *text != 0 && column < menuColumns; ++column) {
        writeMenuCell(cursor.row, column, *text++);
    }
}
