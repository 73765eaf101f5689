// The attribute preview: the sample drawn in each attribute with its number, the keys
// that step, the keys that do nothing, and the questions of a graphics mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/resident_state.h"
#include "install/attribute_preview.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"
#include "tests/support/parlotex_machine.h"

namespace tools {
namespace {

using vpc::keys::esc;
using vpc::keys::left;
using vpc::keys::right;

// Runs the preview as a program on the virtual PC, with its keys typed beforehand, and compares
// console output, screen cells, cursor and video mode calls with what is expected. The constants
// and small helpers here build the expected text. The sample is checked in video memory alone, as
// it is not part of the expected console output, while the attribute and key lines are checked in
// both. The fixture's preview() clears the video log just before the run, so mode changes made by
// a test itself are not counted.
const std::string graphicsQuestion =
    "This is a graphic mode\r\n"
    "Can I change this to display modes?\r\n"
    "Type Y/y for yes.\r\n"
    "I can change it back to your graphic\r\n"
    "mode later.\r\n";
const std::string endQuestion = "\r\nChange it back to graphic?\r\nType Y/y for yes.\r\n";
const std::string farewell = "\r\nBye\r\n";

std::string attributeLine(int attribute) {
    // Three digits and the terminating zero, enough for an attribute of 0 to 255; 7 becomes "  7".
    char digits[4];
    std::snprintf(digits, sizeof digits, "%3d", attribute);
    return std::string("This is attribute value ") + digits;
}
const std::string keysLine = "Type left/right cursor, <esc> aborts.";

// Two lines for each attribute displayed, the starting one included: {7, 6} stands for the start
// at 7 and one step to 6.
std::string shown(const std::vector<int>& attributes) {
    std::string text;
    for (const int attribute : attributes) text += attributeLine(attribute) + "\r\n" + keysLine + "\r\n";
    return text;
}

// The first three lines are 34 characters wide and the last is 33, which matters wherever a test
// compares 34 columns.
const std::string sampleLines[] = {
    std::string(13, '\xCD') + "PARLOTEX" + std::string(13, '\xCD'),
    "     This is how it looks like    ",
    "     on the pop up menu itself    ",
    " " + std::string(11, '\xCD') + " v1.0 (C)Parlotex Co.",
};

// Global because the hook is a plain function and cannot reach the fixture; a test that uses it
// has to clear it first.
std::vector<uint8_t> cursorRowsAtReads;
FarPointer keyboardBehindSpy{};
// Notes the cursor row of page 0 at each keyboard read, then passes the call on so that the read
// still takes place.
HookAction watchCursorAtReads(Registers& frame) {
    if (frame.ah() == keyboardRead) cursorRowsAtReads.push_back(vpc::Machine::current().video.cursor(0).row);
    return HookAction::passOn;
}

class AttributePreview : public ::testing::Test {
  protected:
    // Console output has to reach video memory too, since the tests look for its lines in screen
    // rows.
    AttributePreview() { machine.dos.consoleOnScreen = true; }

    vpc::ProgramOutcome preview(uint8_t startAttribute, const std::vector<uint16_t>& keys) {
        for (const uint16_t key : keys) machine.keyboard.type(key);
        machine.video.clearLog();
        // The state is set inside the program, directly before the call. The tests expect the
        // sample in rows 0 to 3 whatever menuTopRow says.
        return machine.run(image::parlotex([startAttribute] {
            residentState.menuAttribute = startAttribute;
            residentState.menuTopRow = 9;  // as a "-" option before the bare "A" leaves it
            previewAttribute();
        }));
    }
    // Function 00h of the video BIOS sets the mode given in AL; the modes come back in the order
    // they were set.
    std::vector<int> modesSet() const {
        std::vector<int> modes;
        for (const vpc::VideoCall& call : machine.video.log())
            if (call.function == 0x00) modes.push_back(call.regs.al());
        return modes;
    }
    std::string row(uint8_t number) const { return machine.video.rowBytes(0, number); }

    vpc::Machine machine;
};

TEST_F(AttributePreview, DrawsTheSampleInTheAttributeAndNamesItBelow) {
    // Filling the screen with '#' in attribute 1Fh makes cells that the preview clears or leaves
    // alone easy to tell apart.
    for (uint8_t screenRow = 0; screenRow < 25; ++screenRow)
        machine.video.putText(0, screenRow, 0, std::string(80, '#'), 0x1F);
    installHook(0x16, watchCursorAtReads, keyboardBehindSpy);
    cursorRowsAtReads.clear();

    const vpc::ProgramOutcome outcome = preview(0x4E, {esc});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, shown({78}) + farewell);

    const std::string untouched(40, '#');
    const auto pad = [](const std::string& text) { return text + std::string(40 - text.size(), ' '); };
    // The left 40 columns of rows 0 to 23 are expected to be cleared, while the right half and the
    // whole of row 24 keep their '#'.
    std::vector<std::string> expected(25, pad("") + untouched);
    for (int i = 0; i < 4; ++i) expected[i] = pad(sampleLines[i]) + untouched;
    expected[12] = pad(attributeLine(78)) + untouched;
    expected[13] = pad(keysLine) + untouched;
    expected[14] = pad("Bye") + untouched;
    expected[24] = std::string(80, '#');
    for (uint8_t screenRow = 0; screenRow < 25; ++screenRow)
        EXPECT_EQ(row(screenRow), expected[screenRow]) << "row " << int(screenRow) << "\n"
                                                       << vpc::screenDump(machine);
    for (uint8_t screenRow = 0; screenRow < 24; ++screenRow) {
        for (uint8_t column = 0; column < 40; ++column) {
            // The sample's block is 34 columns by 4 rows, so the blank after the shorter last line
            // takes the attribute too; other cleared cells get 07h.
            const bool inSample = screenRow < 4 && column < 34;
            EXPECT_EQ(machine.video.cell(0, screenRow, column).attribute, inSample ? 0x4E : 0x07)
                << "row " << int(screenRow) << ", column " << int(column);
        }
    }
    EXPECT_EQ(machine.video.cursor(0).row, 15);
    EXPECT_EQ(machine.video.cursor(0).column, 0);
    // A single Esc means a single read. Row 25 or more lies below the 25 rows numbered 0 to 24.
    ASSERT_EQ(cursorRowsAtReads.size(), 1u);
    EXPECT_GE(cursorRowsAtReads[0], 25) << "the cursor is off the screen while the preview waits";
}

TEST_F(AttributePreview, LeftAndRightStepThroughAllAttributesAndOtherKeysDoNothing) {
    // The key words test which half counts. Alt-F4 has scan code 6Bh, which upper-casing (minus
    // 20h) turns into 4Bh, the code of Left; 6Dh becomes 4Dh, Right. By contrast 254Bh has 4Bh as
    // its character, and 1B00h has Esc's 1Bh as its scan code, and neither may act.
    const struct {
        const char* what;
        uint8_t start;
        std::vector<uint16_t> keys;
        std::vector<int> shown;
    } cases[] = {
        {"Left from 7", 7, {left}, {7, 6}},
        {"Left from 0 wraps to 255", 0, {left}, {0, 255}},
        {"Right from 255 wraps to 0", 255, {right}, {255, 0}},
        {"Alt-F4 and Alt-F6 come back upper-cased as Left and Right", 7, {0x6B00, 0x6D00, 0x6D00},
         {7, 6, 7, 8}},
        {"ordinary K and k, Up, F1, Enter, key word 0 and an extended 1Bh", 7,
         {0x254B, 0x256B, vpc::keys::up, vpc::keys::f1, vpc::keys::enter, 0x0000, 0x1B00},
         {7}},
        {"Esc at once", 23, {}, {23}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> keys = c.keys;
        // Ends the preview in every row, so the table lists just the keys under test.
        keys.push_back(esc);
        const vpc::ProgramOutcome outcome = preview(c.start, keys);
        EXPECT_EQ(outcome.exitCode, 0) << c.what;
        EXPECT_EQ(outcome.output, shown(c.shown) + farewell) << c.what;
        // The top left cell belongs to the sample, so its attribute shows that the sample was
        // redrawn at the last step.
        EXPECT_EQ(machine.video.cell(0, 0, 0).attribute, c.shown.back()) << c.what;
        EXPECT_EQ(machine.keyboard.pending(), 0u) << c.what;
        EXPECT_TRUE(modesSet().empty()) << c.what;
    }
}

TEST_F(AttributePreview, AGraphicsModeIsLeftOnlyWithAYesAndComesBackWithOne) {
    const uint16_t y = support::characterKey('y');
    const uint16_t capitalY = support::characterKey('Y');
    const uint16_t n = support::characterKey('n');
    // The key lists hold the answers too, so Esc is written out where the preview starts. After a
    // "no" to the first question there is no preview and therefore no Esc.
    const struct {
        const char* what;
        uint8_t mode;
        std::vector<uint16_t> keys;
        std::string output;
        std::vector<int> modesSet;
        uint8_t finalMode;
    } cases[] = {
        {"mode 4, n", 4, {n}, graphicsQuestion + "NO\r\n", {}, 4},
        {"mode 5, an extended key", 5, {vpc::keys::alt('Y')}, graphicsQuestion + "NO\r\n", {}, 5},
        {"mode 6, an extended key whose scan code is Y's code", 6, {0x5900},
         graphicsQuestion + "NO\r\n", {}, 6},
        {"mode 4, y, Esc, Y: back to mode 4", 4, {y, esc, capitalY},
         graphicsQuestion + shown({7}) + endQuestion + farewell, {3, 4}, 4},
        {"mode 6, Y, Esc, n: mode 3 stays", 6, {capitalY, esc, n},
         graphicsQuestion + shown({7}) + endQuestion + farewell, {3}, 3},
        {"mode 5, y, Esc, an extended key: mode 3 stays", 5, {y, esc, 0x5900},
         graphicsQuestion + shown({7}) + endQuestion + farewell, {3}, 3},
        {"text mode 1: no questions", 1, {esc}, shown({7}) + farewell, {}, 1},
        {"monochrome mode 7: no questions", 7, {esc}, shown({7}) + farewell, {}, 7},
    };
    for (const auto& c : cases) {
        // Set before preview() clears the log, so this change does not appear in modesSet().
        machine.video.setMode(c.mode);
        const vpc::ProgramOutcome outcome = preview(7, c.keys);
        EXPECT_EQ(outcome.exitCode, 0) << c.what;
        EXPECT_EQ(outcome.output, c.output) << c.what;
        EXPECT_EQ(modesSet(), c.modesSet) << c.what;
        EXPECT_EQ(machine.video.mode(), c.finalMode) << c.what;
        EXPECT_EQ(machine.keyboard.pending(), 0u) << c.what;
    }
}

TEST_F(AttributePreview, DrawsOnTheActivePage) {
    machine.video.setActivePage(2);
    preview(0x70, {esc});
    EXPECT_EQ(machine.video.rowBytes(2, 1).substr(0, 34), sampleLines[1]) << vpc::screenDump(machine);
    EXPECT_EQ(machine.video.cell(2, 0, 0).attribute, 0x70);
    EXPECT_EQ(machine.video.rowBytes(2, 12).substr(0, 27), attributeLine(0x70));
    // Page 0 has to stay blank, which a preview that ignored the active page would not achieve.
    EXPECT_EQ(machine.video.rowBytes(0, 1), std::string(80, ' ')) << "nothing on page 0";
}

TEST_F(AttributePreview, TheSampleStaysOnTheScreenWhenTheGraphicsModeIsNotRestored) {
    machine.video.setMode(6);
    preview(0x1E, {support::characterKey('Y'), esc, support::characterKey('n')});
    for (uint8_t screenRow = 0; screenRow < 4; ++screenRow)
        EXPECT_EQ(row(screenRow).substr(0, 34), (sampleLines[screenRow] + " ").substr(0, 34))
            << vpc::screenDump(machine);
    // Column 33 is the blank after the last line's text, which still belongs to the coloured
    // block.
    EXPECT_EQ(machine.video.cell(0, 3, 33).attribute, 0x1E);
    EXPECT_EQ(row(14).substr(0, 26), "Change it back to graphic?") << vpc::screenDump(machine);
}

}  // namespace
}  // namespace tools
