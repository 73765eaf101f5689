/*
 * Builds the boxed help text during compilation, so printing it needs no work at run time.
 * buildListing drives one ListingWriter, which appends border characters, body lines and line ends
 * in order to a byte array, and the finished array becomes HelpListing. One static_assert checks
 * the parts before they are joined and another checks where the closing "$" landed, so an edit
 * that breaks the box stops the build.
 */
#include "install/help_listing.h"

namespace {

constexpr char doubleFrameHorizontal = '\xCD';  // "═"
constexpr char doubleFrameVertical = '\xBA';    // "║"
constexpr char topLeft = '\xC9', topRight = '\xBB', bottomLeft = '\xC8', bottomRight = '\xBC';
// 74 less the two vertical frame characters is 72. The top border must come to the same width, 27
// + 18 + 27, and so must the bottom one, 30 + 42.
constexpr uint8_t innerWidth = helpListingWidth - 2;

// The title sits in the top border between two runs of 27 "═".
constexpr char title[] = "PARLOTEX\xCDhelp\xCDlist";
// The version mark and the credit, set into the bottom border before a run of 42 "═".
constexpr char signature[] = "\xCD\xCD v1.0 \xCD (C) 1991 PARLOTEX \xCD\xCD";

// Lines 2 to 21, each padded with blanks to the inner width.
constexpr const char* bodyLines[helpListingLines - 2] = {
    "  This pop up initializes printers, dial a phone via a cheap modem,",
    "read a file or write scratch pad files.  If you have the COVOX speech",
    "thing, this can speak for you over the phone through the menu text or",
    "speak your word processor text or data base for you.",
    "",
    "     You got this help listing because you just typed PARLOTEX.",
    "PARLOTEX RUN<ntr>  to run with default.  No parameter after Run accepted",
    "PARLOTEX -5<ntr>   to set the pop up menu at row 5.  Range 1 - 51.",
    "                   The column value CANNOT be changed.",
    "PARLOTEX M5<ntr>   makes alt numeric keypad \"5\" the menu hot key.",
    "PARLOTEX M49,000<ntr>\"   altN the menu hot key.",
    "PARLOTEX A23<ntr>  runs with white chr on blue background.",
    "PARLOTEX M<ntr>    prompts you for the menu hot key you want to use.",
    "PARLOTEX A<ntr>    will tell you what A# gives what color pop up menu.",
    "                (PARLOTEX will NOT run with M<ntr> or A<ntr> options.)",
    "  If you have COVOX or similar speech synthesizer,",
    "PARLOTEX [2<ntr>   will allow speech on rows 2 and below (default row 1)",
    "PARLOTEX ]22<ntr>  will allow speech on rows 22 and above ( \"    row 25)",
    "                   range is rows [1 - ]80.",
    "The pop up already has help built-in.     Read the document for detail.",
};

constexpr uint8_t lengthOf(const char* text) {
    uint8_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

constexpr bool everyLineFits() {
    for (const char* line : bodyLines) {
        // A longer line would also spoil the padding: 72 - 73 is -1, which as uint8_t asks for 255
        // blanks.
        if (lengthOf(line) > innerWidth) return false;
    }
    // Lines 8 and 18 fill the whole width: a check on their transcription.
    return lengthOf(bodyLines[6]) == innerWidth && lengthOf(bodyLines[16]) == innerWidth &&
           lengthOf(title) == 18 && lengthOf(signature) == 30;
}
static_assert(everyLineFits());

struct ListingWriter {
    HelpListingText listing{};
    // Index of the next byte to write. Running past the array is not allowed in a constant
    // expression, so too much text fails to compile.
    uint16_t at = 0;

    constexpr void put(char c) { listing.bytes[at++] = c; }
    constexpr void put(char c, uint8_t count) {
        for (uint8_t i = 0; i < count; ++i) put(c);
    }
    constexpr void put(const char* text) {
        while (*text != '\0') put(*text++);
    }
    constexpr void endLine() {
        put('\r');
        put('\n');
    }
};

constexpr HelpListingText buildListing() {
    ListingWriter w;
    w.put(topLeft);
    w.put(doubleFrameHorizontal, 27);
    w.put(title);
    w.put(doubleFrameHorizontal, 27);
    w.put(topRight);
    w.endLine();
    for (const char* line : bodyLines) {
        w.put(doubleFrameVertical);
        w.put(line);
        // An empty body line gets 72 blanks, a full one none, so the right frame always stands in
        // the last column.
        w.put(' ', static_cast<uint8_t>(innerWidth - lengthOf(line)));
        w.put(doubleFrameVertical);
        w.endLine();
    }
    w.put(bottomLeft);
    w.put(signature);
    w.put(doubleFrameHorizontal, 42);
    w.put(bottomRight);
    // No endLine before it, which is why helpListingSize takes off 2.
    w.put('$');
    return w.listing;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it the name
// would be local to this source file.
constexpr HelpListingText HelpListing = buildListing();
// The top border and 20 body lines take 21 * 76 = 1596 bytes and the bottom border 74, which puts
// the "$" at index 1670.
static_assert(HelpListing.bytes[helpListingSize] == '$');
