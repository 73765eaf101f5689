// The decimal number reader of the command line and the configuration file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/number_reader.h"

namespace {

struct NumberCase {
    const char* text;
    bool found;
    uint32_t value;
    const char* rest;  // what follows the number, or what stopped the search for one
};

TEST(NumberReader, ReadsDigitsAndCommasAfterBlanksAndTabsWrappingAt32Bits) {
    const NumberCase cases[] = {
        {"49", true, 49, ""},
        {" \t 49x", true, 49, "x"},
        {"4,,9 rest", true, 49, " rest"},
        {"49,000,", true, 49000, ""},  // a trailing comma is consumed
        {"007", true, 7, ""},
        {"12 3", true, 12, " 3"},
        {"0", true, 0, ""},
        {"4294967295", true, 4294967295u, ""},
        {"4294967296", true, 0, ""},
        {"4,294,967,297]", true, 1, "]"},
        {"99999999999", true, 1215752191u, ""},  // 99,999,999,999 modulo 2^32
        {",4", false, 0, ",4"},                   // no comma before the first digit
        {"  ,4", false, 0, ",4"},
        {"\n4", false, 0, "\n4"},  // only blanks and tabs are skipped
        {"\r", false, 0, "\r"},
        {"", false, 0, ""},
        {"-5", false, 0, "-5"},
    };
    for (const NumberCase& c : cases) {
        const ParsedNumber number = parseNumber(c.text);
        EXPECT_EQ(number.found, c.found) << '"' << c.text << '"';
        if (c.found) {
            EXPECT_EQ(number.value, c.value) << '"' << c.text << '"';
        }
        EXPECT_EQ(std::string(number.next), c.rest) << '"' << c.text << '"';
        EXPECT_EQ(number.next, c.text + std::strlen(c.text) - std::strlen(c.rest)) << '"' << c.text << '"';
    }
}

}  // namespace
