// The text an empty command tail prints: a framed box of 22 lines of 74 characters in
// code page 437 frame characters; lines 1 to 21 end in CR LF, line 22 directly in "$".
#pragma once

#include <stdint.h>

constexpr uint8_t helpListingLines = 22;
constexpr uint8_t helpListingWidth = 74;
constexpr uint16_t helpListingSize = helpListingLines * (helpListingWidth + 2) - 2;

struct HelpListingText {
    char bytes[helpListingSize + 1];  // helpListingSize bytes, then "$"
};

extern const HelpListingText HelpListing;
