/*
 * Reads a decimal number from text, passing over commas among its digits.
 */
#include "install/number_reader.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ParsedNumber parseNumber(const char* at) {
    while (isBlankOrTab(*at)) ++at;
    if (!isDigit(*at)) return ParsedNumber{false, 0, at};
    uint32_t value = 0;
    for (; isDigit(*at) || *at == ','; ++at) {
        // For "49,000" value goes 4, 49, 49, 490, 4900, 49000.
        if (*at != ',') value = value * 10u + static_cast<uint32_t>(*at - '0');
    }
    return ParsedNumber{true, value, at};
}
