/*
 * Classifies one finished start of the program by comparing how it ended, its exit code and its
 * complete output with fixed texts. endingOf picks the branch from the way out first and the exit
 * code second, then passes the text to the helpers above it, which hold the accepted texts or
 * check a text's shape. Nothing is kept between calls except the two refusal lists, which are
 * built once. Whatever matches no branch comes back as Ending::none, so a new or reworded message
 * has to be entered here too.
 */
#include "tests/fuzz/installer_outcomes.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/install/installer_machine.h"

namespace fuzz {

namespace {

using install_test::lines;

// The list is a function-local static: it is built on the first call, and the returned reference
// stays valid for later calls.
const std::vector<std::string>& commandRefusals() {
    static const std::vector<std::string> texts = {
        lines({"Initial top row value of menu can be 1 - 80 only"}),
        lines({"The top row to talk must be 25 or lesser value", "Default is to talk starting on row 1"}),
        lines({"The bottom row to talk must be 80 or lower", "Default is to stop talk on row 25"}),
        lines({"The storage space range is S2 - S40 for 2,000 - 40,000 bytes",
               "Default is S4 for 4,000 bytes"}),
        lines({"Attribute values A1 - A255 are the only values allowed"}),
        lines({"Alt numeric keypad values 1 - 255 is the limit"}),
        lines({"Only alt numeric keypad OR regular key", "combinations can be a menu hot key, not both."}),
        lines({"Key combinations can only be 1 - 255"}),
        lines({"Unknown parameter on the command line"}),
        lines({"The top row to talk is less thant he bottom row to talk"}),
    };
    return texts;
}

// Kept apart from the command line's refusals because endingOf accepts these only when a
// configuration file is present.
const std::vector<std::string>& configRefusals() {
    static const std::vector<std::string> texts = {
        lines({"This is under 100 bytes in length"}),
        lines({"This is over 10,000 bytes in length"}),
        lines({"This is not a PARLOTEX file"}),
        lines({"This is not the correct version"}),
        lines({"Not enough lines exist in PARLOTEX"}),
        lines({"+-+-.-*-- type of line expected here."}),
        lines({"The redefinition key values are 0 - 255 only"}),
        lines({"No more than 10 allowed here"}),
    };
    return texts;
}

// Compares whole strings, so a refusal with as much as one extra byte before or after it does not
// match.
bool isOneOf(const std::string& text, const std::vector<std::string>& texts) {
    for (const std::string& each : texts) {
        if (text == each) return true;
    }
    return false;
}

// The finder as the keys typed for it (Alt-X) leave it.
const std::string finderText =
    "\r\nType any key combination and I will tell you\r\n"
    "what code you need as the menu hot key:\r\n"
    "(If your hardware/software combination can use the\r\n"
    "101 key keyboard's extra keys, type the space bar now.)\r\n"
    "\r\nYou need\r\nM 45,000\r\n";

// The preview's text, whatever attribute an earlier option chose, then its farewell.
bool isPreviewText(const std::string& text) {
    const std::string before = "This is attribute value ";
    const std::string after = "\r\nType left/right cursor, <esc> aborts.\r\n\r\nBye\r\n";
    // Exactly three characters must stand between the fixed parts. Checking the size first also
    // keeps the offsets used below within the text.
    if (text.size() != before.size() + 3 + after.size()) return false;
    if (text.compare(0, before.size(), before) != 0) return false;
    if (text.compare(before.size() + 3, after.size(), after) != 0) return false;
    const std::string digits = text.substr(before.size(), 3);
    const int value = std::stoi(digits);
    // Printing the value again with the same width pins down the padding: 7 must appear as two
    // blanks and a 7, so "007" is rejected although it also parses to 7. Three characters and the
    // NUL fill the buffer.
    char expected[4];
    std::snprintf(expected, sizeof expected, "%3d", value);
    return digits == expected && value >= 1 && value <= 255;
}

bool isHelpListing(const std::string& text) {
    // 22 rows of 74 characters, of which 21 end in CR LF: 21 * 76 + 74 = 1670 bytes. The last row
    // has no line end.
    constexpr std::size_t helpSize = 21u * 76 + 74;
    return text.size() == helpSize && text.compare(0, 3, "\xC9\xCD\xCD") == 0 &&
           text.find("You got this help listing") != std::string::npos;
}

}  // namespace

Ending endingOf(const vpc::ProgramOutcome& outcome, bool withConfigFile) {
    const std::string& text = outcome.output;
    if (outcome.how == vpc::ProgramEnd::stayedResident) {
        const std::string banner = install_test::bannerBytes();
        const std::string notFound = lines({"I cannot find the PARLOTEX file. Defaults used."});
        // The comparison binds tighter than the outer conditional, so the text is compared with
        // the expected output chosen inside the parentheses.
        return text == (withConfigFile ? banner : notFound + banner) ? Ending::resident : Ending::none;
    }
    if (outcome.how != vpc::ProgramEnd::exited) return Ending::none;
    if (outcome.exitCode == 1) {
        // Without a configuration file, a configuration refusal is an impossible outcome and
        // yields none.
        const bool refused = isOneOf(text, commandRefusals()) ||
                             (withConfigFile && isOneOf(text, configRefusals()));
        return refused ? Ending::refused : Ending::none;
    }
    if (outcome.exitCode != 0) return Ending::none;
    if (isHelpListing(text)) return Ending::helpListing;
    if (text == finderText) return Ending::finder;
    if (isPreviewText(text)) return Ending::preview;
    if (text == lines({"You don't have to do it, PARLOTEX is already in memory"}))
        return Ending::alreadyResident;
    return Ending::none;
}

}  // namespace fuzz
