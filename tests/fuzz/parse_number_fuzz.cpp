// parseNumber on any bytes up to a NUL: it reads nothing past the NUL (the text lies in a
// buffer of its own size), stops on the first byte that is neither digit nor comma, and
// its value is the digits read, commas left out, modulo 2^32.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "install/number_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const char* const start = text.data();
    const ParsedNumber parsed = parseNumber(start);

    const char* first = start;
    while (*first == ' ' || *first == '\t') ++first;
    const bool digitFirst = *first >= '0' && *first <= '9';
    EXPECT_EQ(parsed.found, digitFirst);
    uint32_t value = 0;
    const char* end = first;
    for (; digitFirst && ((*end >= '0' && *end <= '9') || *end == ','); ++end) {
        if (*end != ',') value = value * 10u + static_cast<uint32_t>(*end - '0');
    }
    EXPECT_EQ(parsed.next, end);
    EXPECT_EQ(parsed.value, value);
    return 0;
}
