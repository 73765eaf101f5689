// The equipment-list hook: the presence query, the guarded toggle, everything else passed
// on; and a second copy of the program finding the first.
#include <gtest/gtest.h>

#include "core/interrupt_hooks.h"
#include "install/start.h"
#include "tests/support/parlotex_machine.h"

namespace {

// Calls the hooked equipment interrupt as a foreign program would and checks which calls the
// resident copy answers and which reach the BIOS. The registers are filled with distinct values,
// so a changed one is noticed. The query returns a far pointer into the resident header in CX:BX;
// lookForResidentCopy() follows it from a second image to read the busy flag and two strings. The
// toggle calls share one word in the resident state, so their results depend on the calls before
// them.
Registers equipmentCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    regs.si = 0x1111;
    regs.di = 0x2222;
    regs.bp = 0x3333;
    regs.flags = 0x0002 | flagCarry;
    return regs;
}

class Presence : public support::ParlotexMachine {
  protected:
    void SetUp() override {
        // This has to come before install(); afterwards the same call would go through the hook
        // under test.
        equipmentWord = call(equipmentCall(0, 0, 0, 0)).ax;  // the BIOS's own answer
        install();
    }

    Registers call(Registers regs) {
        machine.run(vpc::ProgramImage{"CALLER", [&] { equipmentInterrupt(regs); }, {}});
        return regs;
    }

    uint16_t toggleWord() const { return stateWord(offsetof(ResidentState, toggleWord)); }

    uint16_t equipmentWord = 0;
};

struct PassedOnCase {
    const char* name;
    uint16_t ax, bx, cx;
};

TEST_F(Presence, CallsThatAreNotItsOwnGetTheEquipmentWordAndNothingElseChanges) {
    const PassedOnCase cases[] = {
        {"an ordinary call", 0x0000, 0x0000, 0x0000},
        {"AX FFFDh without the signature", 0xFFFD, 0x1234, 0x0000},
        {"the query with CX 1", 0xFFFD, 0x5078, 0x0001},
        {"the toggle with a wrong guard", 0xFFFD, 0xFFFD, toggleGuard ^ 1},
    };
    for (const PassedOnCase& c : cases) {
        // DX has bit 0 set, so if the wrongly guarded toggle were accepted, toggleWord would
        // become 1 and the check after the loop would fail.
        const Registers before = equipmentCall(c.ax, c.bx, c.cx, 0x0001);
        const Registers after = call(before);
        EXPECT_EQ(after.ax, equipmentWord) << c.name;
        EXPECT_EQ(after.bx, before.bx) << c.name;
        EXPECT_EQ(after.cx, before.cx) << c.name;
        EXPECT_EQ(after.dx, before.dx) << c.name;
        EXPECT_EQ(after.si, before.si) << c.name;
        EXPECT_EQ(after.flags, before.flags) << c.name;
    }
    EXPECT_EQ(toggleWord(), 0) << "a toggle without the guard changes nothing";
}

TEST_F(Presence, QueryAnswersWithTheHeadersSegmentAndOffsetFour) {
    const Registers before = equipmentCall(0xFFFD, 0x5078, 0x0000, 0xABCD);
    const Registers after = call(before);
    EXPECT_EQ(after.ax, 0xFFFD);
    EXPECT_EQ(after.bx, 0x0004);
    EXPECT_EQ(after.cx, residentSegment());
    EXPECT_EQ(after.dx, 0xABCD);
    EXPECT_EQ(after.di, before.di);
    EXPECT_EQ(after.flags, before.flags) << "the caller's own flags come back";
}

TEST_F(Presence, ToggleSetsClearBitsAndPassesOnThenClearsThemAndAcknowledges) {
    struct Step {
        uint16_t mask;
        bool acknowledged;
        uint16_t toggleWordAfter;
    };
    // The word carries over from step to step, so the order matters. Each call flips the masked
    // bits and is acknowledged only if none of them is set afterwards. From 0001h, mask 0003h
    // clears bit 0 and sets bit 1; the word is 0002h and the call is passed on.
    const Step steps[] = {
        {0x0001, false, 0x0001},  // bit 0 was clear: set, equipment word
        {0x0001, true, 0x0000},   // bit 0 was set: cleared, acknowledged
        {0x0000, true, 0x0000},   // an empty mask changes nothing and is acknowledged
        {0x8001, false, 0x8001},
        {0x8000, true, 0x0001},
        {0x0003, false, 0x0002},  // any bit left set passes the call on
    };
    for (const Step& step : steps) {
        const Registers after = call(equipmentCall(0xFFFD, 0xFFFD, toggleGuard, step.mask));
        EXPECT_EQ(toggleWord(), step.toggleWordAfter) << "mask " << step.mask;
        if (step.acknowledged) {
            EXPECT_EQ(after.ax, toggleAcknowledged) << "mask " << step.mask;
            EXPECT_EQ(after.bx, 0x0004);
            EXPECT_EQ(after.cx, residentSegment());
        } else {
            EXPECT_EQ(after.ax, equipmentWord) << "mask " << step.mask;
            // A call that is passed on keeps the guard in CX, whereas an acknowledged one has the
            // segment there.
            EXPECT_EQ(after.cx, toggleGuard);
        }
        EXPECT_EQ(after.dx, step.mask);
    }
}

// What a second start of the program sees: only what the query and the header tell.
struct Found {
    uint16_t segment = 0;
    // Starts at FFh so that a flag never read cannot pass for the 0 of an idle copy.
    uint8_t popupActive = 0xFF;
    std::string idString;
    std::string configPath;
};

std::string farText(uint16_t segment, uint16_t offset) {
    std::string text;
    // The length read so far is also the distance from the start, so each appended byte moves the
    // read on by one. The loop ends at the zero byte, which is not added.
    for (uint8_t byte; (byte = peekByte(segment, static_cast<uint16_t>(offset + text.size()))) != 0;)
        text += static_cast<char>(byte);
    return text;
}

Found lookForResidentCopy(vpc::Machine& machine) {
    Found found;
    machine.run(image::parlotex([&] {
        // CX must be 0 on entry: the query requires it, and with no resident copy it stays 0,
        // which serves as the answer for none found.
        Registers regs{};
        regs.ax = 0xFFFD;
        regs.bx = 0x5078;
        equipmentInterrupt(regs);
        found.segment = regs.cx;
        // Without this return the reads below would follow pointers in segment 0, which holds no
        // header.
        if (found.segment == 0) return;
        // BX points at offset 4 of the header, so the flag is the byte at 3 and the two string
        // offsets are the words at 10 and 12.
        found.popupActive = peekByte(regs.cx, static_cast<uint16_t>(regs.bx - 1));
        found.configPath = farText(regs.cx, peekWord(regs.cx, static_cast<uint16_t>(regs.bx + 6)));
        found.idString = farText(regs.cx, peekWord(regs.cx, static_cast<uint16_t>(regs.bx + 8)));
    }));
    return found;
}

TEST(SecondCopy, FindsTheFirstThroughThePresenceQueryAlone) {
    vpc::Machine machine;
    const vpc::ProgramOutcome first = machine.run(image::parlotex(startInstaller), "RUN");
    ASSERT_EQ(first.how, vpc::ProgramEnd::stayedResident);

    const Found found = lookForResidentCopy(machine);
    // The header sits at the very start of the image, so the segment the query returns equals the
    // one the program was loaded at.
    EXPECT_EQ(found.segment, first.imageSegment);
    EXPECT_EQ(found.popupActive, 0);
    EXPECT_EQ(found.idString, "PARLOTEX v1.0");
    EXPECT_EQ(found.configPath, "PARLOTEX");
}

TEST(SecondCopy, FindsNothingWhenNoCopyIsResident) {
    vpc::Machine machine;
    EXPECT_EQ(lookForResidentCopy(machine).segment, 0) << "the BIOS leaves CX 0";
}

}  // namespace
