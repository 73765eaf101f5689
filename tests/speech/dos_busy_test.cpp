// Where DOS cannot be called (inside a DOS function other than the console ones, or at
// the critical-error prompt) the speech device is left alone: the menu shows "NO" and a TALK
// key beeps without speaking, and both work again once DOS can be called.
#include <gtest/gtest.h>

#include "speech_machine.h"

namespace speech {
namespace {

using support::characterKey;

struct BusyState {
    const char* name;
    uint8_t inDos, criticalErrorFlag;
    uint8_t foregroundReadsThroughDos;  // the DOS function it reads its keys with, or 0
};

const BusyState busyStates[] = {
    {"InsideADosFunction", 2, 0, 0},
    {"AtTheCriticalErrorPrompt", 1, 1, 0},
    {"ReadingConByHandle", 0, 0, 0x3F},  // COPY CON: InDOS 1 inside 3Fh
};

class SpeechWhileDosBusy : public SpeechMachine, public ::testing::WithParamInterface<BusyState> {
  protected:
    void makeDosBusy() {
        machine.setInDos(GetParam().inDos);
        machine.setCriticalErrorFlag(GetParam().criticalErrorFlag);
        readThroughDos = GetParam().foregroundReadsThroughDos;
    }
    void makeDosFree() {
        machine.setInDos(0);
        machine.setCriticalErrorFlag(0);
        readThroughDos = 0;
    }
};

TEST_P(SpeechWhileDosBusy, TheMenuLeavesTheDeviceClosedAndShowsNo) {
    install();
    makeDosBusy();
    inMenu({}, [&] { EXPECT_EQ(speechMark(), "NO") << screen(); });
    EXPECT_TRUE(events().empty());
}

TEST_P(SpeechWhileDosBusy, ATalkKeyBeepsSpeaksNothingAndTalkModeStays) {
    install();
    machine.video.putText(machine.video.activePage(), 0, 0, "spoken later", 0x07);
    talk({});
    ASSERT_TRUE(talkModeOn());
    events();
    beeps();

    makeDosBusy();
    type({altL, characterKey('y')});
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('y')});
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(beeps(), 1);
    EXPECT_TRUE(talkModeOn());

    makeDosFree();
    type({altL, characterKey('x')});
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('x')});
    EXPECT_EQ(events(), std::vector<std::string>{"write spoken later\r\n"});
}

// TALK mode ended by the hot key where DOS could not close the device: the handle is
// kept, and closed at the next opening, so no handle and no system file entry is lost.
TEST_P(SpeechWhileDosBusy, TheHandleOfATalkModeEndedThereIsClosedAtTheNextOpening) {
    install();
    talk({});
    ASSERT_TRUE(talkModeOn());
    makeDosBusy();
    inMenu({}, [&] { EXPECT_EQ(speechMark(), "NO") << screen(); });
    EXPECT_FALSE(talkModeOn());
    EXPECT_EQ(machine.dos.speech.openCount(), 1) << "kept open";
    makeDosFree();
    inMenu({}, [&] {
        EXPECT_EQ(speechMark(), "\xCD\xCD") << screen();
        EXPECT_EQ(machine.dos.speech.openCount(), 1) << "the kept one closed, one opened";
    });
    EXPECT_EQ(machine.dos.speech.openCount(), 0);
    EXPECT_TRUE(machine.dos.openHandles(installed.psp).empty());
}

INSTANTIATE_TEST_SUITE_P(States, SpeechWhileDosBusy, ::testing::ValuesIn(busyStates),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace speech
