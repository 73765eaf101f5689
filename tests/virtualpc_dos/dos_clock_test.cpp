// Current drive and directory, date and time.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

TEST_F(DosKernelTest, CurrentDirectoryPerDrive) {
    TempFolder other;
    // The host folders are in mixed case and the DOS path uses another, so the lookup must ignore
    // case; the path is reported in capitals.
    std::filesystem::create_directories(other.path() / "Util" / "Bin");
    dos.mount('A', other.path());
    dos.setCurrentDirectory('A', "\\UTIL\\bin");
    // The junk makes sure that an empty result is really written, not left over from before.
    char path[64] = "junk";

    // Here 0 means the current drive, 1 is A and 3 is C. The root is reported as an empty string,
    // and other paths have no leading backslash.
    const struct {
        uint8_t drive;
        const char* expected;
    } drives[] = {{0, ""}, {3, ""}, {1, "UTIL\\BIN"}};
    for (const auto& d : drives) {
        ASSERT_FALSE(dos.currentDirectory(d.drive, path).carry) << int(d.drive);
        EXPECT_STREQ(path, d.expected) << int(d.drive);
    }
    // B and D have nothing mounted, and 27 lies past Z.
    for (uint8_t unmounted : {uint8_t{2}, uint8_t{4}, uint8_t{27}}) {
        const DosResult result = dos.currentDirectory(unmounted, path);
        EXPECT_TRUE(result.carry);
        EXPECT_EQ(result.ax, 15) << int(unmounted);
    }

    // This numbering starts at 0 for A, so C is 2 here but 3 in currentDirectory.
    EXPECT_EQ(dos.currentDrive(), 2);
    dos.setCurrentDrive('a');
    EXPECT_EQ(dos.currentDrive(), 0);
    // Drive 0 now follows the switch to A.
    ASSERT_FALSE(dos.currentDirectory(0, path).carry);
    EXPECT_STREQ(path, "UTIL\\BIN");
    EXPECT_THROW(dos.setCurrentDirectory('A', "\\NOSUCH"), std::invalid_argument);
    EXPECT_THROW(dos.setCurrentDrive('Q'), std::invalid_argument);
}

TEST_F(DosKernelTest, DateCarriesItsWeekday) {
    const struct {
        uint16_t year;
        // Weekdays count from Sunday as 0: 1 January 1980 was a Tuesday, hence 2.
        uint8_t month, day, weekday;
    } dates[] = {
        {1980, 1, 1, 2}, {1992, 2, 29, 6}, {2000, 3, 1, 3}, {2024, 12, 31, 2}, {2107, 12, 31, 6},
    };
    for (const auto& d : dates) {
        dos.setDate(d.year, d.month, d.day);
        const DosDate got = dos.date();
        EXPECT_EQ(got.year, d.year);
        EXPECT_EQ(got.month, d.month);
        EXPECT_EQ(got.day, d.day);
        EXPECT_EQ(got.weekday, d.weekday) << d.year << "-" << int(d.month) << "-" << int(d.day);
    }
    // Years run from 1980 to 2107, so both neighbours are refused. 2100 is not a leap year,
    // although it divides by 4.
    EXPECT_THROW(dos.setDate(1979, 12, 31), std::invalid_argument);
    EXPECT_THROW(dos.setDate(2108, 1, 1), std::invalid_argument);
    EXPECT_THROW(dos.setDate(1900 + 100, 2, 30), std::invalid_argument);
    EXPECT_THROW(dos.setDate(2100, 2, 29), std::invalid_argument);

    dos.setTime(23, 59, 58, 99);
    const DosTime time = dos.time();
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
    EXPECT_EQ(time.second, 58);
    EXPECT_EQ(time.hundredths, 99);
    EXPECT_THROW(dos.setTime(24, 0), std::invalid_argument);
}

}  // namespace
}  // namespace vpc::testing
