// The hot-key finder: which key words it accepts with which result line, which it
// refuses, and the read function after the space bar; the three-digit formatter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/hotkey_finder.h"
#include "platform/virtualpc/machine.h"
#include "tests/support/parlotex_machine.h"

namespace tools {
namespace {

using vpc::keys::alt;

// Types a series of keys, lets the finder run until it accepts one, and compares the whole
// dialogue with text assembled from the pieces here. The pieces follow the order of the keys, so a
// row also shows where the prompt is repeated. The formatter for the three-digit numbers is tested
// separately, with guard characters around its output.
const std::string prompt =
    "\r\nType any key combination and I will tell you\r\n"
    "what code you need as the menu hot key:\r\n"
    "(If your hardware/software combination can use the\r\n"
    "101 key keyboard's extra keys, type the space bar now.)\r\n";
// A refusal repeats the prompt and so includes it; the line for an unsupported key does not, and
// the rows add the prompt themselves.
const std::string refused = "\r\nThis is one character, it is not acceptable.\r\n" + prompt;
const std::string extendedNote = "\r\nNow a key combination specific to your keyboard\r\n";
const std::string unsupported = "This is not supported\r\n";

std::string youNeed(const std::string& line) { return "\r\nYou need\r\n" + line + "\r\n"; }

const uint16_t space = support::characterKey(' ');
constexpr uint16_t keyWordZero = 0x0000;

TEST(HotKeyFinder, PrintsTheOptionForTheFirstAcceptableKey) {
    using namespace vpc::keys;
    // An extended key gives its scan code followed by ",000": Alt-M is scan code 32h, hence " 50".
    // A key word with scan code 0 gives its character code and four blanks: 0005h becomes "M  5
    // ". F11 typed after a refusal or a key word 0 must leave no trace in the output, which shows
    // that reading is back to function 00h.
    const struct {
        const char* what;
        std::vector<uint16_t> keys;
        std::string output;
    } cases[] = {
        {"Alt-M", {alt('M')}, prompt + youNeed("M 50,000")},
        {"Alt-N", {alt('N')}, prompt + youNeed("M 49,000")},
        {"F1", {f1}, prompt + youNeed("M 59,000")},
        {"Alt with keypad 5", {0x0005}, prompt + youNeed("M  5    ")},
        {"Alt with keypad 255", {0x00FF}, prompt + youNeed("M255    ")},
        {"F11 after the space bar", {space, f11}, prompt + extendedNote + youNeed("M133,000")},
        {"a second space bar", {space, space, f12},
         prompt + extendedNote + extendedNote + youNeed("M134,000")},
        {"F11 without the space bar never arrives", {f11, alt('M')}, prompt + youNeed("M 50,000")},
        {"grey Up as the standard read hands it", {greyUp}, prompt + youNeed("M 72,000")},
        {"grey Up from the extended read is refused, and reads go back to 00h",
         {space, greyUp, f11, alt('N')},
         prompt + extendedNote + refused + youNeed("M 49,000")},
        {"Esc, Enter, a letter and a digit are refused",
         {esc, enter, support::characterKey('a'), support::characterKey('7'), alt('M')},
         prompt + refused + refused + refused + refused + youNeed("M 50,000")},
        {"key word 0", {keyWordZero, alt('M')},
         prompt + unsupported + prompt + youNeed("M 50,000")},
        {"key word 0 after the space bar starts over with 00h",
         {space, keyWordZero, f11, alt('M')},
         prompt + extendedNote + unsupported + prompt + youNeed("M 50,000")},
    };
    for (const auto& c : cases) {
        // A new machine for each row, so no key or state is carried over.
        vpc::Machine machine;
        for (const uint16_t key : c.keys) machine.keyboard.type(key);
        const vpc::ProgramOutcome outcome = machine.run(image::parlotex([] { findHotKey(); }));
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited) << c.what;
        EXPECT_EQ(outcome.exitCode, 0) << c.what;
        EXPECT_EQ(outcome.output, c.output) << c.what;
        // This holds for an F11 that never arrives as well: the standard read removes it from the
        // buffer.
        EXPECT_EQ(machine.keyboard.pending(), 0u) << c.what << ": every key was read";
    }
}

TEST(FormatThreeDigits, WritesThreeRightAlignedCharactersAndNothingElse) {
    const struct {
        uint8_t value;
        const char* text;
    } cases[] = {
        {0, "  0"},   {7, "  7"},   {10, " 10"},  {50, " 50"}, {99, " 99"},
        {100, "100"}, {105, "105"}, {200, "200"}, {255, "255"},
    };
    for (const auto& c : cases) {
        // The formatter gets the address of the second character. For 7 the result must be "#
        // 7#": a terminating zero or a fourth character would destroy the last '#'.
        char place[] = "#####";
        formatThreeDigits(c.value, place + 1);
        EXPECT_EQ(std::string(place), std::string("#") + c.text + "#") << int(c.value);
    }
}

}  // namespace
}  // namespace tools
