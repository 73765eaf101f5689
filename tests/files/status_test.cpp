// Status texts for every error code, and the beep's exact sequence on the timer, the
// speaker port, the tick count and int 16h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_machine.h"
#include "output/beep.h"
#include "output/status_texts.h"

namespace files {
namespace {

struct CodeCase {
    uint8_t code;
    std::string text;
};

TEST(StatusTexts, EveryCodeHasItsTwelveCharacterText) {
    const CodeCase cases[] = {
        {0, "DOS BUSY!!! "}, {1, "Disk full! \xCD"}, {2, "No such file"}, {3, "No such path"},
        {4, "No handle   "}, {5, "Access lock "},   {6, "Gen.error A "}, {7, "Gen.error B "},
        {12, "Gen.error G "}, {15, "Gen.error J "}, {31, "Gen.error Z "}, {32, "Gen.error [ "},
        {33, "Gen.error \\ "}, {83, "Gen.error \x8E "}, {200, "Gen.error \x03 "},  // 8-bit wrap
        {255, "Gen.error : "},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(std::string(errorTextFor(c.code)), c.text) << "code " << int(c.code);
    }
}

// The timer and int 16h as the beep uses them, seen from inside a program.
class Beep : public FilesMachine {
  protected:
    struct Notice {
        uint16_t ax, bx, cx;
    };

    void SetUp() override {
        installHook(0x16, &Beep::recordNotice, behind);
        machine.ports.setPort61(0x30);
        machine.ports.clearLog();
        current = this;
    }
    void TearDown() override { current = nullptr; }

    void runBeep() {
        machine.run(vpc::ProgramImage{"BEEPER", [] { beep(); }, {}});
    }

    static HookAction recordNotice(Registers& frame) {
        current->notices.push_back({frame.ax, frame.bx, frame.cx});
        if (current->duringNotice) current->duringNotice();
        return HookAction::answered;
    }

    static Beep* current;
    FarPointer behind{};
    std::vector<Notice> notices;
    std::function<void()> duringNotice;
};

Beep* Beep::current = nullptr;

TEST_F(Beep, ProgramsTheToneSoundsTheSpeakerForAWholeTickAndRestoresThePort) {
    machine.timer.set(1000);
    duringNotice = [this] { EXPECT_TRUE(machine.ports.speakerOn()); };
    runBeep();
    const std::vector<vpc::Ports::Access> expected = {
        {true, 0x43, 0xB6}, {true, 0x42, 0x33}, {true, 0x42, 0x05},
        {false, 0x61, 0x30}, {true, 0x61, 0x33}, {true, 0x61, 0x30}};
    const auto& log = machine.ports.log();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].write, expected[i].write) << i;
        EXPECT_EQ(log[i].port, expected[i].port) << i;
        EXPECT_EQ(log[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(machine.ports.channel2Divisor(), 0x0533);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].ax, 0xFDFF);
    EXPECT_EQ(notices[0].bx, 0);
    EXPECT_EQ(notices[0].cx, 2);
    // The first tick may come at once: it waits for the second, a whole tick after it.
    EXPECT_EQ(machine.timer.ticks(), 1002u);
    EXPECT_FALSE(machine.ports.speakerOn());
    EXPECT_EQ(machine.timer.reads(), 0u) << "the count comes from the BIOS data area";
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(log[i].interruptsEnabled) << "timer write " << i;
}

// A tick right after the start ends a part of a tick only: the tone goes on to the next.
TEST_F(Beep, ATickComingAtOnceDoesNotEndIt) {
    machine.timer.set(1000);
    duringNotice = [this] { machine.timer.set(1001); };
    runBeep();
    EXPECT_EQ(machine.timer.ticks(), 1002u);
    EXPECT_FALSE(machine.ports.speakerOn());
}

// An equality-only wait would run until the count came round again after midnight.
TEST_F(Beep, EndsAtOnceWhenTheCountHasAlreadyPassedItsTarget) {
    machine.timer.set(1000);
    duringNotice = [this] { machine.timer.set(1005); };
    runBeep();
    EXPECT_LT(machine.timer.ticks(), 1010u);
    EXPECT_FALSE(machine.ports.speakerOn());
}

TEST_F(Beep, EndsOnTheMidnightFlagAndLeavesItForDos) {
    machine.timer.set(vpc::Timer::ticksPerDay - 1);
    runBeep();
    EXPECT_LT(machine.timer.ticks(), 10u);
    EXPECT_FALSE(machine.ports.speakerOn());
    EXPECT_EQ(machine.timer.read().midnight, 1) << "DOS's next read must still see midnight";
}

TEST_F(Beep, LastsItsTickWhenMidnightPassedBeforeItAndDosHasNotLookedYet) {
    machine.timer.set(1000, true);
    runBeep();
    EXPECT_EQ(machine.timer.ticks(), 1002u);
    EXPECT_TRUE(machine.timer.midnightFlag());
}

// Whoever read the count first at midnight took the flag: the wrapped count, below the
// one the beep started from, ends it all the same instead of a day later.
TEST_F(Beep, EndsWhenTheCountWrapsWithTheMidnightFlagTakenByAnother) {
    machine.timer.set(vpc::Timer::ticksPerDay - 1);
    duringNotice = [this] { machine.timer.set(0, false); };
    const unsigned stepsBefore = machine.timer.steps();
    runBeep();
    EXPECT_LT(machine.timer.steps() - stepsBefore, 10u);
    EXPECT_LT(machine.timer.ticks(), 10u);
    EXPECT_FALSE(machine.ports.speakerOn());
}

TEST_F(Beep, KeepsTheOtherBitsOfPort61) {
    machine.ports.setPort61(0xFC);
    runBeep();
    EXPECT_EQ(machine.ports.port61(), 0xFC);
}

}  // namespace
}  // namespace files
