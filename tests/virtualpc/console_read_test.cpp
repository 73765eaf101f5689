// The virtual PC's console reads, as DOS and its console driver make them: the driver is
// asked for a waiting key (int 16h 01h), DOS makes its idle call (int 28h) in between
// while a console function waits, and the key is read (int 16h 00h). Both requests lie in
// the one request header DOS keeps for character devices, so a device request made from
// inside the driver's int 16h call loses the key the read brings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"

namespace {

using vpc::Machine;

FarPointer previousKeyboard, previousIdle;
bool openTheDeviceInReads = false;
std::vector<std::string> calls;

HookAction noteKeyCalls(Registers& frame) {
    calls.push_back(frame.ah() == keyboardPoll ? "poll" : "read");
    if (frame.ah() == keyboardRead && openTheDeviceInReads) {
        const DosResult opened = dosOpen("ST", dosAccessWrite);
        dosClose(opened.ax);
    }
    return HookAction::passOn;
}

// The user types "k" while DOS idles the second time.
HookAction noteIdleCalls(Registers&) {
    calls.push_back("idle");
    if (std::count(calls.begin(), calls.end(), "idle") == 2) Machine::current().keyboard.typeText("k");
    return HookAction::passOn;
}

class ConsoleRead : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        openTheDeviceInReads = false;
        installHook(0x16, noteKeyCalls, previousKeyboard);
        installHook(0x28, noteIdleCalls, previousIdle);
    }

    uint8_t read(uint8_t function) {
        return vpc::callInterrupt(0x21, vpc::registersWith(makeWord(function, 0))).al();
    }

    Machine machine;
};

TEST_F(ConsoleRead, AConsoleFunctionPollsAndIdlesUntilAKeyWaitsThenReadsIt) {
    EXPECT_EQ(read(0x08), 'k');
    EXPECT_EQ(calls, (std::vector<std::string>{"poll", "idle", "poll", "idle", "poll", "read"}));
}

TEST_F(ConsoleRead, AKeyTypedAheadIsReadWithoutAnIdleCall) {
    machine.keyboard.typeText("a");
    EXPECT_EQ(read(0x01), 'a');
    EXPECT_EQ(calls, (std::vector<std::string>{"poll", "read"}));
}

TEST_F(ConsoleRead, ADeviceRequestInsideTheDriversReadLosesTheKey) {
    openTheDeviceInReads = true;
    machine.keyboard.typeText("ab");
    EXPECT_EQ(read(0x01), 0x00) << "the read's request was overwritten";
    openTheDeviceInReads = false;
    EXPECT_EQ(read(0x01), 'b') << "the key it brought is gone";
    EXPECT_EQ(machine.dos.speech.openCount(), 0);
}

}  // namespace
