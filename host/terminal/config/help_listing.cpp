/*
 * Builds the boxed help text as one UTF-8 string: a title line, the body lines padded to a common
 * width, and a signature line. Widths are counted in characters rather than bytes, because the
 * frame characters take three bytes each.
 */
#include "host/terminal/config/help_listing.h"

#include <cstddef>

namespace host {

namespace {

constexpr std::size_t innerWidth = 72;  // as the DOS listing's, between its frame lines

// Its lines, each padded with blanks to the inner width; the examples are commands the
// Linux program takes.
constexpr const char* bodyLines[] = {
    "  This pop up sends lines to printers, dials a phone via a modem,",
    "reads a file or writes scratch pad files.  With espeak-ng or",
    "speech-dispatcher it speaks the menu's text, or the screen of the",
    "program under it: your editor's text or your data base.",
    "",
    "     You got this help listing because you just typed parlotex.",
    "parlotex RUN       runs your shell under the pop up, with the defaults;",
    "parlotex RUN vi notes.txt   runs vi: the words after RUN, any program.",
    "parlotex -5        to set the pop up menu at row 5.  Range 1 - 80; a",
    "                   row too low opens it on the terminal's last 5 rows.",
    "parlotex M5        makes alt numeric keypad \"5\" the menu hot key.",
    "parlotex M49,000   makes altN the menu hot key.",
    "parlotex A23       runs with grey chr on blue background.",
    "parlotex M         prompts you for the menu hot key you want to use.",
    "parlotex A         will tell you what A# gives what color pop up menu.",
    "                (parlotex will NOT run with the M or A options.)",
    "  TALK mode speaks the screen through PARLOTEX_SPEECH (espeak-ng):",
    "parlotex [2        will allow speech on rows 2 and below (default row 1)",
    "parlotex ]22       will allow speech on rows 22 and above (default 25)",
    "                   range is rows [1 - ]80.",
    "Alt-M opens the menu, which has help built in.  parlotex --help lists",
    "the settings; man parlotex is the manual.",
};

// Takes a string because "═" is several bytes long and so doesn't fit the char that std::string's
// fill constructor repeats.
std::string repeated(const char* text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// Skips UTF-8 continuation bytes (binary 10xxxxxx), so "═", stored as E2 95 90, counts once. It
// assumes one column per character.
std::size_t charactersOf(const std::string& text) {
    std::size_t count = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

std::string linuxHelpListing() {
    // The title has 18 characters, and 27 + 18 + 27 makes the inner width of 72; a title of
    // another length needs other counts.
    std::string out = "╔" + repeated("═", 27) + "PARLOTEX═help═list" + repeated("═", 27) + "╗\n";
    for (const char* line : bodyLines) {
        const std::string text = line;
        // A body line must not exceed 72 characters: the subtraction is unsigned and would wrap to
        // a huge count.
        out += "║" + text + std::string(innerWidth - charactersOf(text), ' ') + "║\n";
    }
    const std::string signature = "══ v1.0 ═ (C) 1991 PARLOTEX ══";
    // The signature has 30 characters, so 42 more fill the line; its 40 bytes would leave the
    // frame ten short.
    out += "╚" + signature + repeated("═", innerWidth - charactersOf(signature)) + "╝\n";
    return out;
}

}  // namespace host
