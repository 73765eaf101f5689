// At the DOS prompt the shell waits in a console read of DOS's, and DOS waits in its
// console driver's int 16h call: the driver's request is live there, in the one request
// header DOS keeps for character devices, and a device request made then (the speech
// device's open, control strings, close or a spoken line) would lose the key the read
// brings. The hot key and the TALK keys are acted on at DOS's idle call instead, where the
// speech device works as anywhere, and the key typed next reaches the program.
#include <gtest/gtest.h>

#include "speech_machine.h"

namespace speech {
namespace {

using support::characterKey;

constexpr uint8_t consoleReads[] = {0x01, 0x07, 0x08};  // with echo, raw, checked

class SpeechOverAConsoleRead : public SpeechMachine {};

TEST_F(SpeechOverAConsoleRead, TheMenuOpensAndClosesTheDeviceAndTheNextKeyReachesTheProgram) {
    install();
    for (const uint8_t function : consoleReads) {
        SCOPED_TRACE(function);
        readThroughDos = function;
        inMenu({}, [&] { EXPECT_EQ(speechMark(), "\xCD\xCD") << screen(); });
        std::vector<std::string> expected = openedWithStrings();
        expected.push_back("close");
        EXPECT_EQ(events(), expected);
    }
}

TEST_F(SpeechOverAConsoleRead, TalkKeysSpeakAndTheNextKeyReachesTheProgram) {
    install();
    machine.video.putText(machine.video.activePage(), 0, 0, "A:\\>dir", 0x07);
    readThroughDos = 0x08;
    talk({});
    ASSERT_TRUE(talkModeOn());
    events();
    type({altL, characterKey('x'), altS, characterKey('y')});
    EXPECT_EQ(readKeys(2), (std::vector<uint16_t>{characterKey('x'), characterKey('y')})) << screen();
    EXPECT_EQ(events(), (std::vector<std::string>{"write A:\\>dir\r\n", "write A:\\>dir\r\n"}));
    EXPECT_TRUE(talkModeOn());
}

// Keys that are neither the hot key nor TALK keys reach the read as typed, the extended
// ones too (the shell's line editor takes F1, arrows and Alt keys).
TEST_F(SpeechOverAConsoleRead, OtherKeysReachTheReadAsTyped) {
    install();
    readThroughDos = 0x07;
    talk({});
    events();
    const std::vector<uint16_t> typed = {f1, altX, characterKey('q'), support::keys::left};
    type(typed);
    EXPECT_EQ(readKeys(typed.size()), typed);
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace speech
