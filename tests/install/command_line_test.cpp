// The command tail: the help listing, every option's range, effect and refusal, the ways
// out to the hot-key finder and the attribute preview, and the blanks between options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/install/installer_machine.h"

namespace {

using install_test::described;
using install_test::lines;
using install_test::startParlotex;
namespace keys = support::keys;

// Empty fixture that only groups the tests. They share no state: a new vpc::Machine is made for
// each start.
class CommandLine : public ::testing::Test {};

// What the options leave in the resident copy; the rest of the fields keep their defaults.
struct Fields {
    // Rows are stored counting from 0 while the command line counts from 1, so "-5" is stored as 4
    // and the default bottom row 25 as 24.
    uint8_t menuTopRow = 0;
    uint8_t menuAttribute = 0x07;
    uint8_t talkTopRow = 0;
    uint8_t talkBottomRow = 24;
    uint16_t storageSize = 4000;
    // The scan code is in the high byte and the character code in the low byte. 0x3200 is scan
    // code 50 without a character, the same value that "M50,000" gives.
    uint16_t hotKey = 0x3200;
};

// The cases name only the fields their tail changes. The others keep the defaults of Fields and
// are compared as well, so an option that disturbs another setting fails its case.
struct AcceptedCase {
    std::string tail;
    Fields fields;
};

// The expected values follow from a few conversions. Row numbers lose one, and S counts thousands
// of bytes, so "S4,0" reads as 40 and gives 40000. An M value below 256 is a character code, while
// a multiple of 1,000 is a scan code: 49,000 gives 49, or 0x31, in the high byte. Commas after the
// first digit are skipped, and options need no blank between them.
TEST_F(CommandLine, AcceptedOptionsReachTheResidentCopy) {
    const AcceptedCase cases[] = {
        {"   ", {}},
        {"R", {}},
        {"run", {}},
        {"Rubbish -0 X", {}},  // nothing after R is read
        {"-5 R -0", {.menuTopRow = 4}},
        {"-5RUN", {.menuTopRow = 4}},
        {"-1", {.menuTopRow = 0}},
        {"-80", {.menuTopRow = 79}},
        {"- \t 7", {.menuTopRow = 6}},
        {"-3 -9", {.menuTopRow = 8}},
        {"[1", {.talkTopRow = 0}},
        {"[24", {.talkTopRow = 23}},
        {"[25]80", {.talkTopRow = 24, .talkBottomRow = 79}},
        {"[5 ]6", {.talkTopRow = 4, .talkBottomRow = 5}},
        {"]2", {.talkBottomRow = 1}},
        {"]80", {.talkBottomRow = 79}},
        {"[4,294,967,298", {.talkTopRow = 1}},  // 2^32 + 2 wraps to 2
        {"[4294967297", {.talkTopRow = 0}},
        {"S2", {.storageSize = 2000}},
        {"s 3", {.storageSize = 3000}},
        {"S40", {.storageSize = 40000}},
        {"S4,0", {.storageSize = 40000}},
        {"A1", {.menuAttribute = 1}},
        {"a23", {.menuAttribute = 23}},
        {"A255", {.menuAttribute = 255}},
        {"M5", {.hotKey = 0x0005}},
        {"M255", {.hotKey = 0x00FF}},
        {"M1,000", {.hotKey = 0x0100}},
        {"M49,000", {.hotKey = 0x3100}},
        {"m49000", {.hotKey = 0x3100}},
        {"M4,,9,000,", {.hotKey = 0x3100}},
        {"M255,000", {.hotKey = 0xFF00}},
        {"M50,000", {.hotKey = 0x3200}},
        {"M5 M49,000", {.hotKey = 0x3100}},  // the second M clears the character code
        {"M49,000M5", {.hotKey = 0x0005}},   // ... and the scan code
        {"-5A23", {.menuTopRow = 4, .menuAttribute = 23}},
        {"\xB0-5\xFF" "A23\x80S2\t\x01", {.menuTopRow = 4, .menuAttribute = 23, .storageSize = 2000}},
        {"-12 A30 [3 ]20 S10 M19,000",
         {.menuTopRow = 11, .menuAttribute = 30, .talkTopRow = 2, .talkBottomRow = 19,
          .storageSize = 10000, .hotKey = 0x1300}},
    };
    for (const AcceptedCase& c : cases) {
        // A new machine for each tail, so that no resident copy from the previous case is found in
        // memory.
        vpc::Machine machine;
        const vpc::ProgramOutcome outcome = startParlotex(machine, c.tail);
        // An ASSERT, because the reads below need a resident copy to look into. A failure here
        // ends the test, and the remaining cases are not run.
        ASSERT_EQ(outcome.how, vpc::ProgramEnd::stayedResident) << described(c.tail, outcome);
        const auto byte = [&](std::size_t offset) {
            return install_test::residentByte(machine, outcome, offset);
        };
        const auto word = [&](std::size_t offset) {
            return install_test::residentWord(machine, outcome, offset);
        };
        EXPECT_EQ(byte(offsetof(ResidentState, menuTopRow)), c.fields.menuTopRow) << c.tail;
        EXPECT_EQ(byte(offsetof(ResidentState, menuAttribute)), c.fields.menuAttribute) << c.tail;
        EXPECT_EQ(byte(offsetof(ResidentState, talkTopRow)), c.fields.talkTopRow) << c.tail;
        EXPECT_EQ(byte(offsetof(ResidentState, talkBottomRow)), c.fields.talkBottomRow) << c.tail;
        EXPECT_EQ(word(offsetof(ResidentState, storageSize)), c.fields.storageSize) << c.tail;
        // sectionSize has no entry in Fields because it must equal storageSize after installation,
        // whether S was given or not.
        EXPECT_EQ(word(offsetof(ResidentState, sectionSize)), c.fields.storageSize) << c.tail;
        EXPECT_EQ(word(offsetof(ResidentState, hotKey)), c.fields.hotKey) << c.tail;
    }
}

// The message is the complete expected output, not a part of it, so a banner or a second message
// after the refusal fails the case.
struct RefusedCase {
    std::string tail;
    std::string message;
};

// The refusals are named here because several tails lead to the same one. The two talk rows have
// different limits: 25 for the top row and 80 for the bottom row.
const std::string menuRowRefused = lines({"Initial top row value of menu can be 1 - 80 only"});
const std::string talkTopRefused = lines({"The top row to talk must be 25 or lesser value",
                                          "Default is to talk starting on row 1"});
const std::string talkBottomRefused = lines({"The bottom row to talk must be 80 or lower",
                                             "Default is to stop talk on row 25"});
const std::string storageRefused =
    lines({"The storage space range is S2 - S40 for 2,000 - 40,000 bytes",
           "Default is S4 for 4,000 bytes"});
const std::string attributeRefused = lines({"Attribute values A1 - A255 are the only values allowed"});
// Covers 0 and the values from 256 to 999, which are too large for a character code and too small
// to contain a scan code.
const std::string keypadRefused = lines({"Alt numeric keypad values 1 - 255 is the limit"});
// Expected when the number has both a thousands part and a remainder: 1,500 is 1 and 500, and
// 4294967295 is 4294967 and 295. This refusal comes before the range check of the scan code, which
// 4294967 would fail too.
const std::string notBothRefused = lines({"Only alt numeric keypad OR regular key",
                                          "combinations can be a menu hot key, not both."});
// Expected when the remainder is 0 and the thousands exceed 255, as in 256,000, which gives 256.
const std::string scanCodeRefused = lines({"Key combinations can only be 1 - 255"});
const std::string unknownRefused = lines({"Unknown parameter on the command line"});
// Equal rows are refused too. The comparison uses the defaults for a row that was not given, so
// "]1" alone is refused against the default top row 1.
const std::string talkRowsRefused = lines({"The top row to talk is less thant he bottom row to talk"});

// The message also shows where reading stopped. In "-5 A23 Q -0" the unknown Q must win over the
// bad row after it, and in "-5 -0 Q" the bad row must win over the Q.
TEST_F(CommandLine, RefusedOptionsPrintTheirMessageExitWithOneAndInstallNothing) {
    const RefusedCase cases[] = {
        {"-0", menuRowRefused},
        {"-81", menuRowRefused},
        {"-", menuRowRefused},  // a missing number is refused like a value out of range
        {"-x", menuRowRefused},
        {"[0", talkTopRefused},
        {"[26", talkTopRefused},
        {"[", talkTopRefused},
        {"]0", talkBottomRefused},
        {"]81", talkBottomRefused},
        {"] ", talkBottomRefused},
        {"S1", storageRefused},
        {"S41", storageRefused},
        {"S", storageRefused},
        {"S,4", storageRefused},  // a comma before the first digit is no number
        {"A0", attributeRefused},
        {"A256", attributeRefused},
        {"A4294967296", attributeRefused},  // 2^32 wraps to 0
        {"M0", keypadRefused},
        {"M256", keypadRefused},
        {"M999", keypadRefused},
        {"M1,500", notBothRefused},
        {"M4294967295", notBothRefused},
        {"M256,000", scanCodeRefused},
        {"M4,294,967,000", scanCodeRefused},
        {"X", unknownRefused},
        {"5", unknownRefused},
        {",", unknownRefused},
        {"\x7F", unknownRefused},
        {"-5 A23 Q -0", unknownRefused},
        {"-5 -0 Q", menuRowRefused},  // the first refusal ends the loop
        {"[25", talkRowsRefused},     // equal to the default bottom row
        {"[5 ]5", talkRowsRefused},
        {"]1", talkRowsRefused},
        {"[10 ]3 R", talkRowsRefused},
    };
    for (const RefusedCase& c : cases) {
        vpc::Machine machine;
        // The interrupt vectors are recorded before the start and compared after it, since a
        // resident program would have to hook some of them to be called again.
        const install_test::Untouched before = install_test::vectorsOf(machine);
        const vpc::ProgramOutcome outcome = startParlotex(machine, c.tail);
        // These are EXPECTs, so one wrong tail does not hide the results of the tails after it.
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited) << described(c.tail, outcome);
        EXPECT_EQ(outcome.exitCode, 1) << described(c.tail, outcome);
        EXPECT_EQ(support::readable(outcome.output), support::readable(c.message)) << c.tail;
        EXPECT_TRUE(install_test::sameVectors(install_test::vectorsOf(machine), before)) << c.tail;
    }
}

// Only a tail with no characters at all gives the listing. A tail of blanks, such as the "   " in
// the accepted cases, installs with the defaults.
TEST_F(CommandLine, AnEmptyTailPrintsTheHelpListingAndExitsWithZero) {
    // The literal is written with box characters that take several bytes each in the source; cp437
    // turns them into the single bytes the program prints. The last row has no CR LF, and the size
    // check below depends on that.
    const std::string expected = install_test::cp437(
        "╔═══════════════════════════PARLOTEX═help═list═══════════════════════════╗\r\n"
        "║  This pop up initializes printers, dial a phone via a cheap modem,     ║\r\n"
        "║read a file or write scratch pad files.  If you have the COVOX speech   ║\r\n"
        "║thing, this can speak for you over the phone through the menu text or   ║\r\n"
        "║speak your word processor text or data base for you.                    ║\r\n"
        "║                                                                        ║\r\n"
        "║     You got this help listing because you just typed PARLOTEX.         ║\r\n"
        "║PARLOTEX RUN<ntr>  to run with default.  No parameter after Run accepted║\r\n"
        "║PARLOTEX -5<ntr>   to set the pop up menu at row 5.  Range 1 - 51.      ║\r\n"
        "║                   The column value CANNOT be changed.                  ║\r\n"
        "║PARLOTEX M5<ntr>   makes alt numeric keypad \"5\" the menu hot key.       ║\r\n"
        "║PARLOTEX M49,000<ntr>\"   altN the menu hot key.                         ║\r\n"
        "║PARLOTEX A23<ntr>  runs with white chr on blue background.              ║\r\n"
        "║PARLOTEX M<ntr>    prompts you for the menu hot key you want to use.    ║\r\n"
        "║PARLOTEX A<ntr>    will tell you what A# gives what color pop up menu.  ║\r\n"
        "║                (PARLOTEX will NOT run with M<ntr> or A<ntr> options.)  ║\r\n"
        "║  If you have COVOX or similar speech synthesizer,                      ║\r\n"
        "║PARLOTEX [2<ntr>   will allow speech on rows 2 and below (default row 1)║\r\n"
        "║PARLOTEX ]22<ntr>  will allow speech on rows 22 and above ( \"    row 25)║\r\n"
        "║                   range is rows [1 - ]80.                              ║\r\n"
        "║The pop up already has help built-in.     Read the document for detail. ║\r\n"
        "╚══ v1.0 ═ (C) 1991 PARLOTEX ════════════════════════════════════════════╝");
    vpc::Machine machine;
    const install_test::Untouched before = install_test::vectorsOf(machine);
    const vpc::ProgramOutcome outcome = startParlotex(machine, "");
    EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited);
    EXPECT_EQ(outcome.exitCode, 0);
    // 21 rows of 74 characters plus CR LF, and a last row of 74, make 1670 bytes. isHelpListing in
    // the fuzz code uses the same sum, so a change to the listing's size affects both.
    EXPECT_EQ(outcome.output.size(), 21u * 76 + 74);
    // The readable forms are compared first to give a legible difference on failure; the next line
    // then requires the raw bytes to be equal.
    EXPECT_EQ(support::readable(outcome.output), support::readable(expected));
    EXPECT_EQ(outcome.output, expected);
    EXPECT_TRUE(install_test::sameVectors(install_test::vectorsOf(machine), before));
}

// "M" and "A" without a number hand over to the finder and the preview, which end the
// program with exit 0; the keys typed first are what they would read.
struct HandOverCase {
    // The tail is what the user types after the program name, and the keys are what the tool it
    // starts will find in the keyboard buffer.
    std::string tail;
    std::vector<uint16_t> keys;
};

// A letter followed by no digit starts its tool, and that includes a comma right after it, as in
// "M,000". Exit code 0 also proves that the rest of the tail is ignored: in "-5 M -0 Q", reading
// on to -0 would have ended in a refusal with exit code 1.
TEST_F(CommandLine, MAndAWithoutANumberStartTheirToolsAndInstallNothing) {
    // Each tool gets the key that ends it: Alt-X for the finder and Esc for the preview.
    const std::vector<uint16_t> forFinder{keys::altX};
    const std::vector<uint16_t> forPreview{keys::esc};
    const HandOverCase cases[] = {
        {"M", forFinder},
        {"m  \t", forFinder},
        {"M x", forFinder},
        {"-5 M -0 Q", forFinder},  // the rest of the tail is not read
        {"M,000", forFinder},
        {"A", forPreview},
        {"a x", forPreview},
        {"-5 A -0 Q", forPreview},
        {"A,23", forPreview},
    };
    for (const HandOverCase& c : cases) {
        vpc::Machine machine;
        // The keys must be typed before the start, because startParlotex returns only once the
        // program has ended and nothing can be typed in between.
        for (const uint16_t key : c.keys) machine.keyboard.type(key);
        const install_test::Untouched before = install_test::vectorsOf(machine);
        const vpc::ProgramOutcome outcome = startParlotex(machine, c.tail);
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited) << described(c.tail, outcome);
        EXPECT_EQ(outcome.exitCode, 0) << described(c.tail, outcome);
        // A resident start prints the banner, so its absence, together with the unchanged vectors
        // below, shows that nothing was installed.
        EXPECT_EQ(outcome.output.find(install_test::bannerBytes()), std::string::npos)
            << described(c.tail, outcome);
        EXPECT_TRUE(install_test::sameVectors(install_test::vectorsOf(machine), before)) << c.tail;
    }
}

}  // namespace
