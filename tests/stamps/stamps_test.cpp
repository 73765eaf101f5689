// The date and time stamps: their texts from DOS's date and time, and how they are typed
// over the screen at the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace {

namespace keys = support::keys;
constexpr uint16_t altD = 0x2000, altT = 0x1400;

class Stamps : public support::ParlotexMachine {
  protected:
    void SetUp() override { install(); }
    // Pops the menu up, empties row 1 and types the key there at column 0. The row is read while
    // the menu is still open; only trailing blanks are cut, so the leading blank of " 9:05am"
    // stays.
    std::string typedAtRowStart(uint16_t key) {
        std::string row;
        inMenu([this] { putMenuText(1, 0, std::string(80, ' ')); }, {key}, [&] { row = menuRowBytes(1); });
        // For an empty row find_last_not_of gives npos, and npos + 1 is 0: the result is the empty
        // string.
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }
};

struct DateCase {
    uint16_t year;
    uint8_t month, day;
    std::string text;
};

TEST_F(Stamps, DatesReadAsTheMonthTheDayAndTheFullYear) {
    const DateCase dates[] = {
        {1990, 1, 5, "January  5, 1990"},   {1999, 12, 25, "December 25, 1999"},
        {2000, 3, 1, "March  1, 2000"},     {2007, 9, 30, "September 30, 2007"},
        {2009, 5, 10, "May 10, 2009"},      {1980, 1, 1, "January  1, 1980"},
        {2099, 12, 31, "December 31, 2099"},
        // Beyond the two centuries: DOS reports years up to 2107.
        {2100, 2, 28, "February 28, 2100"}, {2107, 12, 31, "December 31, 2107"},
    };
    for (const DateCase& d : dates) {
        machine.dos.setDate(d.year, d.month, d.day);
        EXPECT_EQ(typedAtRowStart(altD), d.text) << d.year;
    }
}

struct TimeCase {
    uint8_t hour, minute;
    std::string text;
};

TEST_F(Stamps, TimesReadOnTwelveHoursWithNoonInTheMorning) {
    // Only hours from 13 on lose twelve and get pm: 13:45 reads 1:45pm, while 12:30 stays 12:30am
    // and midnight reads 0:00am. A one-digit hour has a blank before it.
    const TimeCase times[] = {
        {9, 5, " 9:05am"},   {13, 45, " 1:45pm"}, {23, 59, "11:59pm"}, {12, 0, "12:00am"},
        {12, 30, "12:30am"}, {12, 59, "12:59am"}, {13, 0, " 1:00pm"}, {0, 0, " 0:00am"},
        {0, 7, " 0:07am"},   {10, 10, "10:10am"}, {22, 1, "10:01pm"},
    };
    for (const TimeCase& t : times) {
        // The seconds and hundredths must neither show nor round the minute up.
        machine.dos.setTime(t.hour, t.minute, 42, 99);
        EXPECT_EQ(typedAtRowStart(altT), t.text) << int(t.hour) << ":" << int(t.minute);
    }
}

TEST_F(Stamps, AStampReplacesWhatIsUnderItInInsertModeAndTheCursorStays) {
    machine.dos.setTime(9, 5);
    inMenu([this] { putMenuText(2, 0, "0123456789abc" + std::string(67, ' '), 0x4F); },
           support::concat(keysToReach(2, 3), std::vector<uint16_t>{altT}), [this] {
               // The stamp's seven characters, the first a blank, cover columns 3 to 9 with
               // attribute 07h; column 10 keeps its a and its 4Fh.
               expectMenuRow(2, "012 9:05amabc");
               expectMenuCell(2, 3, ' ', 0x07);
               expectMenuCell(2, 10, 'a', 0x4F);
               expectCursorAt(2, 3);
           });
}

TEST_F(Stamps, WhatFallsBeyondColumn79IsDropped) {
    machine.dos.setDate(1999, 12, 25);
    machine.dos.setTime(13, 45);
    // The date leaves the cursor at column 70, so one down and nine rights lead to row 3, column
    // 79.
    std::vector<uint16_t> toRowThreeColumn79(9, keys::right);  // from row 2, column 70
    toRowThreeColumn79.insert(toRowThreeColumn79.begin(), keys::down);
    inMenu(support::concat(keysToReach(2, 70), std::vector<uint16_t>{altD}, toRowThreeColumn79,
                           std::vector<uint16_t>{altT}),
           [this] {
               // From column 70 ten characters fit, so "December 25, 1999" is cut after its first
               // 2. At column 79 only the blank before 1:45pm fits.
               EXPECT_EQ(menuRowBytes(2).substr(70), "December 2");
               EXPECT_EQ(menuRowBytes(3).substr(79), " ");
               EXPECT_EQ(menuRowBytes(4).substr(0, 1), " ");  // nothing on the next row
               expectCursorAt(3, 79);
           });
}

TEST_F(Stamps, OnTheNameRowTheDateCoversTheLabelUntilTheNextPopup) {
    machine.dos.setDate(2000, 3, 1);
    inMenu({keys::up, altD}, [this] {
        EXPECT_EQ(menuRowBytes(0).substr(0, 14), "March  1, 2000");
        expectCursorAt(0, 0);
    });
    inMenu({}, [this] { EXPECT_EQ(menuRowBytes(0).substr(0, 5), "Read\xCD"); });
}

}  // namespace
