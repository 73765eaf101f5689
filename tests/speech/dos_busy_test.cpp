// Where DOS cannot be called (inside a DOS function beyond the console ones, or at the
// critical-error prompt) the speech device is left alone: the menu shows "NO" and a TALK
// key beeps without speaking, and both work again once DOS can be called.
#include <gtest/gtest.h>

#include "speech_machine.h"

namespace speech {
namespace {

using support::characterKey;

struct BusyState {
    const char* name;
    uint8_t inDos, criticalErrorFlag;
};

const BusyState busyStates[] = {
    {"InsideADosFunction", 2, 0},
    {"AtTheCriticalErrorPrompt", 1, 1},
};

class SpeechWhileDosBusy : public SpeechMachine, public ::testing::WithParamInterface<BusyState> {
  protected:
    void makeDosBusy() {
        machine.setInDos(GetParam().inDos);
        machine.setCriticalErrorFlag(GetParam().criticalErrorFlag);
    }
    void makeDosFree() {
        machine.setInDos(0);
        machine.setCriticalErrorFlag(0);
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

INSTANTIATE_TEST_SUITE_P(States, SpeechWhileDosBusy, ::testing::ValuesIn(busyStates),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace speech
