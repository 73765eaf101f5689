// Going resident: the banner, the environment given back, the two hooks, the resident
// size; a second start while a copy is resident, with valid and invalid options, and the
// revival of a copy whose pop-up was cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/going_resident.h"
#include "platform/virtualpc/testing.h"
#include "tests/install/installer_machine.h"

namespace {

using install_test::described;
using install_test::lines;
using install_test::startParlotex;
namespace keys = support::keys;

// The output is compared byte for byte, so lines() supplies the CR LF that the program prints
// after each line.
const std::string alreadyResident =
    lines({"You don't have to do it, PARLOTEX is already in memory"});
const std::string reactivated = lines({"PARLOTEX.EXE was deactivated due to disk error.",
                                       "It is now reactivated and will pop up."});

// Memory holds the low byte first while makeWord takes the high byte first, so 2Dh is passed
// before 2Ch.
uint16_t environmentOf(const vpc::Machine& machine, const vpc::ProgramOutcome& outcome) {
    return makeWord(machine.peek(outcome.psp, 0x2D), machine.peek(outcome.psp, 0x2C));
}

TEST(GoingResident, PrintsTheBannerLastGivesBackTheEnvironmentAndChainsBothHooks) {
    vpc::Machine machine;
    // Taken before the start, because a successful start replaces both vectors. These are the
    // values the resident copy must have saved.
    const install_test::Untouched before = install_test::vectorsOf(machine);
    const vpc::ProgramOutcome outcome = startParlotex(machine, "RUN");
    ASSERT_EQ(outcome.how, vpc::ProgramEnd::stayedResident) << described("RUN", outcome);

    const std::string banner = install_test::bannerBytes();
    // bannerBytes cuts at the first "$" and gives the whole stack array when there is none, so the
    // exact length is checked before the text is compared.
    ASSERT_EQ(banner.size(), 706u);
    // Stops here when too little was printed: the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(outcome.output.size(), banner.size());
    EXPECT_EQ(support::readable(outcome.output.substr(outcome.output.size() - banner.size())),
              support::readable(banner))
        << "the banner comes after anything the configuration file search prints";
    // find gives the first occurrence, so it equals the place at the end only when no earlier copy
    // was printed.
    EXPECT_EQ(outcome.output.find(banner), outcome.output.size() - banner.size()) << "printed once";

    EXPECT_EQ(environmentOf(machine, outcome), 0) << "PSP:2Ch names no block once it is freed";
    EXPECT_TRUE(machine.isAllocated(outcome.psp));

    const install_test::Untouched after = install_test::vectorsOf(machine);
    EXPECT_FALSE(after.keyboard == before.keyboard);
    EXPECT_FALSE(after.equipment == before.equipment);
    // Reads a far pointer kept in the ResidentState as two words, the second two bytes after the
    // first.
    const auto farPointerAt = [&](std::size_t offset) {
        return FarPointer{install_test::residentWord(machine, outcome, offset),
                          install_test::residentWord(machine, outcome, offset + 2)};
    };
    EXPECT_EQ(farPointerAt(offsetof(ResidentState, oldKeyboardVector)), before.keyboard);
    EXPECT_EQ(farPointerAt(offsetof(ResidentState, oldEquipmentVector)), before.equipment);

    // With these two register values int 11h answers with the resident image's segment in CX. That
    // shows the new vector leads into this very copy, not merely away from the old handler.
    const Registers answer = vpc::callInterrupt(0x11, vpc::registersWith(0xFFFD, 0x5078));
    EXPECT_EQ(answer.cx, outcome.imageSegment);
}

// Before 3.1 DOS has no critical-error flag, no Fail answer and no safe 50h/51h inside
// DOS: the resident part could not keep out of its way.
TEST(GoingResident, RefusesDosBefore31WithExitCode1AndHooksNothing) {
    // The major number is in the high byte, the minor one in the low byte: 030Ah is 3.10, the DOS
    // known as 3.1, and 0309h lies just under the limit.
    struct Case {
        uint16_t version;
        bool installs;
    };
    for (const Case c : {Case{0x0200, false}, Case{0x0300, false}, Case{0x0309, false},
                         Case{0x030A, true}, Case{0x0400, true}, Case{0x0700, true}}) {
        // A new machine for each version, as an accepted start leaves a copy resident and the next
        // start would find it.
        vpc::Machine machine;
        machine.dos.version = c.version;
        const install_test::Untouched before = install_test::vectorsOf(machine);
        // Untouched holds the vectors of int 16h and int 11h, so the one of int 21h is kept
        // separately.
        const FarPointer dosBefore = machine.vector(0x21);
        const vpc::ProgramOutcome outcome = startParlotex(machine, "RUN");
        const std::string version = vpc::hex(c.version, 4);
        if (c.installs) {
            EXPECT_EQ(outcome.how, vpc::ProgramEnd::stayedResident) << version;
            EXPECT_FALSE(machine.vector(0x21) == dosBefore) << version << ": the watch on int 21h";
            continue;
        }
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited) << version;
        EXPECT_EQ(outcome.exitCode, 1) << version;
        EXPECT_EQ(outcome.output, lines({"PARLOTEX needs DOS 3.1 or later."})) << version;
        EXPECT_TRUE(install_test::sameVectors(install_test::vectorsOf(machine), before)) << version;
        EXPECT_TRUE(machine.vector(0x21) == dosBefore) << version;
    }
}

TEST(GoingResident, EachThousandBytesOfStorageIsAThousandBytesResident) {
    // PSP, the header's paragraph, the state to its paragraph's end, the TextBuffer.
    const uint32_t beforeTextBuffer = 0x100 + 16 + (sizeof(ResidentState) + 15) / 16 * 16;
    struct SizeCase {
        const char* tail;
        uint16_t storageSize;
    };
    // S counts in thousands of bytes. The sizes are multiples of 16 (2,000 is 125 paragraphs), so
    // the expected resident size needs no rounding.
    for (const SizeCase c : {SizeCase{"S2", 2000}, SizeCase{"S4", 4000}, SizeCase{"", 4000},
                             SizeCase{"S40", 40000}}) {
        vpc::Machine machine;
        const std::string tail = c.tail[0] ? c.tail : " ";  // a blank tail: the defaults
        const vpc::ProgramOutcome outcome = startParlotex(machine, tail);
        ASSERT_EQ(outcome.how, vpc::ProgramEnd::stayedResident) << described(tail, outcome);
        EXPECT_EQ(outcome.residentBytes, beforeTextBuffer + c.storageSize + 16) << tail;
        // beforeTextBuffer is 256 + 16 + a multiple of 16, so the division is exact and offset 0
        // of this segment is the TextBuffer's first byte.
        const uint16_t textBufferSegment = static_cast<uint16_t>(outcome.psp + beforeTextBuffer / 16);
        std::string helpStart;
        for (uint16_t at = 0; at < 10; ++at) helpStart += static_cast<char>(machine.peek(textBufferSegment, at));
        EXPECT_EQ(helpStart, "  Cursor u") << tail << ": the help text is in the kept TextBuffer";
        EXPECT_EQ(machine.peek(textBufferSegment, helpTextLength), 0) << tail;
    }
}

// Calls cutConfigPath directly on the global residentState, without a machine. The path is saved
// first and put back at the end, so that later tests find it as it was.
TEST(GoingResident, ConfigPathIsKeptToItsFirst59Characters) {
    char saved[configPathSize];
    std::memcpy(saved, residentState.configPath, configPathSize);
    struct PathCase {
        std::size_t length;
        std::size_t kept;
    };
    // 59 is the longest path left whole; 60 and 92 are both cut to 59.
    for (const PathCase c : {PathCase{8, 8}, PathCase{58, 58}, PathCase{59, 59}, PathCase{60, 59},
                             PathCase{61, 59}, PathCase{92, 59}}) {
        // The fill makes a write behind the terminator visible, and the repeating A to Z would
        // show kept characters that had moved.
        std::memset(residentState.configPath, 'x', configPathSize);
        for (std::size_t at = 0; at < c.length; ++at) residentState.configPath[at] = static_cast<char>('A' + at % 26);
        residentState.configPath[c.length] = '\0';
        const std::string whole(residentState.configPath, configPathSize);
        cutConfigPath();
        const std::string after(residentState.configPath, configPathSize);
        EXPECT_EQ(std::strlen(residentState.configPath), c.kept) << c.length;
        EXPECT_EQ(after.substr(0, c.kept), whole.substr(0, c.kept)) << c.length;
        // A path of up to 59 characters must leave the full array unchanged, fill included. A
        // longer one gets a new terminator, so just its kept characters are compared.
        if (c.kept == c.length) {
            EXPECT_EQ(after, whole) << c.length << ": nothing else is written";
        }
    }
    std::memcpy(residentState.configPath, saved, configPathSize);
}

// A machine on which a first copy is already resident. Its settings differ from those in the later
// command lines, so options that were wrongly passed on would show.
class SecondStart : public support::ParlotexMachine {
  protected:
    void SetUp() override {
        support::Settings first;
        // The program reads this tail, the helpers read the fields below, so the two must agree.
        // The tail counts rows from 1, which makes -3 a menuTopRow of 2; in M19,000 the 19 is 13h,
        // the high byte of 1300h.
        first.commandTail = "-3 A30 M19,000";
        first.hotKey = 0x1300;  // what the tail sets, for the pop-up helpers
        first.menuTopRow = 2;
        first.menuAttribute = 30;
        install(first);
    }

    // Joins the settings into one string for a single comparison; after SetUp it begins "2 30
    // 4864", 4864 being 1300h.
    std::string residentSettings() const {
        return std::to_string(stateByte(offsetof(ResidentState, menuTopRow))) + " " +
               std::to_string(stateByte(offsetof(ResidentState, menuAttribute))) + " " +
               std::to_string(stateWord(offsetof(ResidentState, hotKey))) + " " +
               std::to_string(stateWord(offsetof(ResidentState, storageSize)));
    }
};

// Options are checked although a copy is resident: valid ones end with the already-in-memory text
// and code 0, invalid ones with their own message and code 1.
TEST_F(SecondStart, ReportsTheResidentCopyOrRefusesAndLeavesItAsItWas) {
    struct Case {
        std::string tail;
        std::string message;
        uint8_t exitCode;
    };
    const Case cases[] = {
        {"RUN", alreadyResident, 0},
        {"  ", alreadyResident, 0},
        {"-7 A23 M5 S40 [2 ]9", alreadyResident, 0},  // checked, not passed on
        {"-0", lines({"Initial top row value of menu can be 1 - 80 only"}), 1},
        {"S41", lines({"The storage space range is S2 - S40 for 2,000 - 40,000 bytes",
                       "Default is S4 for 4,000 bytes"}),
         1},
        {"[25", lines({"The top row to talk is less thant he bottom row to talk"}), 1},
        {"Q", lines({"Unknown parameter on the command line"}), 1},
    };
    // Taken once for the whole table, since the starts share one machine: a lasting change made by
    // one start would also show in the cases after it.
    const std::string settingsBefore = residentSettings();
    const install_test::Untouched vectorsBefore = install_test::vectorsOf(machine);
    for (const Case& c : cases) {
        const vpc::ProgramOutcome outcome = startParlotex(machine, c.tail);
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited) << described(c.tail, outcome);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << described(c.tail, outcome);
        EXPECT_EQ(support::readable(outcome.output), support::readable(c.message)) << c.tail;
        // Had the third case been passed on, the top row would go from 2 to 6 and the attribute
        // from 30 to 23.
        EXPECT_EQ(residentSettings(), settingsBefore) << c.tail;
        EXPECT_TRUE(install_test::sameVectors(install_test::vectorsOf(machine), vectorsBefore)) << c.tail;
        EXPECT_EQ(headerByte(offsetof(ResidentHeader, popupActive)), 0) << c.tail;
    }
}

// While bit 0 of popupActive is set, the copy does not open its menu. FFh must become FEh: the
// other seven bits are kept, and the menu opens in spite of them.
TEST_F(SecondStart, RevivesACopyWhosePopupWasCutShortClearingOnlyBitZero) {
    struct Case {
        uint8_t stuck;
        uint8_t revived;
    };
    for (const Case c : {Case{0x01, 0x00}, Case{0xFF, 0xFE}}) {
        pokeHeader(offsetof(ResidentHeader, popupActive), c.stuck);
        type({settings.hotKey, keys::enter});
        EXPECT_EQ(readKeys(2), (std::vector<uint16_t>{settings.hotKey, keys::enter}))
            << "a stuck copy hands the hot key through\n" << screen();

        // -9 is a valid option, so it does not stop the revival, and the menu is still looked for
        // at the first copy's row.
        const vpc::ProgramOutcome outcome = startParlotex(machine, "-9 RUN");
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(support::readable(outcome.output), support::readable(reactivated));
        EXPECT_EQ(headerByte(offsetof(ResidentHeader, popupActive)), c.revived);

        // The row check runs inside the callback, so this flag proves that it was reached.
        bool opened = false;
        inMenu({}, [&] {
            opened = true;
            // CDh is the double horizontal line of code page 437. The row has 4 + 1 + 34 + 1 + 5 +
            // 1 = 46 characters.
            expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD");
        });
        EXPECT_TRUE(opened);
        EXPECT_EQ(support::readable(startParlotex(machine, "RUN").output),
                  support::readable(alreadyResident))
            << "revived once";
    }
}

}  // namespace
