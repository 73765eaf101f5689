// The int 16h services of the virtual PC.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"

namespace {

using vpc::Machine;
namespace keys = vpc::keys;

// The function number goes in AH with AL zero. The answer is the key word, scan code in the high
// byte and character in the low byte.
uint16_t readKey(uint8_t function) {
    Registers regs = vpc::registersWith(makeWord(function, 0));
    keyboardInterrupt(regs);
    return regs.ax;
}

TEST(Keyboard, StandardReadTranslatesOrDropsEnhancedKeysWhileEnhancedReadKeepsThem) {
    struct Case {
        const char* name;
        uint16_t typed;
        uint16_t standard;  // what 00h returns; 0 = dropped, the next key comes instead
        uint16_t enhanced;  // what 10h returns
    };
    // The read 00h turns E0h keys into their plain forms, 48E0h to 4800h, and drops keys it has no
    // plain form for. The read 10h keeps them, except that a low byte of F0h becomes 0: 1CF0h
    // comes back as 1C00h.
    const Case cases[] = {
        {"ordinary letter", 0x1E61, 0x1E61, 0x1E61},
        {"Alt-M", keys::alt('m'), 0x3200, 0x3200},
        {"grey Enter", keys::greyEnter, 0x1C0D, 0xE00D},
        {"grey slash", keys::greySlash, 0x352F, 0xE02F},
        {"grey up", keys::greyUp, 0x4800, 0x48E0},
        {"F11", keys::f11, 0, 0x8500},
        {"F12", keys::f12, 0, 0x8600},
        {"Alt-grey-Enter style F0h word", 0x1CF0, 0, 0x1C00},
    };
    for (const Case& c : cases) {
        // Each function gets its own machine, because a read takes the key out of the queue.
        Machine machine;
        // Esc waits behind the key under test, so a read that drops that key still finds one to
        // return.
        machine.keyboard.type({c.typed, keys::esc});
        EXPECT_EQ(readKey(keyboardRead), c.standard ? c.standard : keys::esc) << c.name;
        Machine enhancedMachine;
        enhancedMachine.keyboard.type(c.typed);
        EXPECT_EQ(readKey(keyboardReadEnhanced), c.enhanced) << c.name;
    }
}

TEST(Keyboard, PollSetsTheZeroFlagOnlyWhenNoKeyWaitsAndLeavesTheKey) {
    Machine machine;
    Registers empty = vpc::callInterrupt(0x16, vpc::registersWith(0x0100));
    EXPECT_TRUE(empty.zero());

    // The standard poll has to throw F11 away before it can report on the key behind it.
    machine.keyboard.type({keys::f11, keys::greyUp});
    Registers standard = vpc::callInterrupt(0x16, vpc::registersWith(0x0100));
    EXPECT_FALSE(standard.zero());
    EXPECT_EQ(standard.ax, 0x4800) << "F11 removed, grey Up translated";
    EXPECT_EQ(machine.keyboard.pending(), 1u) << "the key stays queued";

    // The translation to 4800h was made in the answer and not in the queue, so the enhanced poll
    // still sees the original word.
    Registers enhanced = vpc::callInterrupt(0x16, vpc::registersWith(0x1100));
    EXPECT_FALSE(enhanced.zero());
    EXPECT_EQ(enhanced.ax, keys::greyUp);

    // The caller's own zero flag is set on entry, to show that the service clears it and does not
    // merely leave it alone.
    Registers zeroWasSet = vpc::registersWith(0x1100);
    zeroWasSet.flags |= flagZero;
    EXPECT_FALSE(vpc::callInterrupt(0x16, zeroWasSet).zero()) << "a waiting key clears ZF";
}

// A source of keys other than the test's queue, as the terminal host plugs in: it learns
// which reads may wait and which key went to the program and which the BIOS threw away.
class RecordedKeys : public vpc::KeySource {
  public:
    // Offers the front key without removing it; removal comes through keyTaken or keyDropped. The
    // flag is true for a read and false for a poll, recorded as R or P.
    std::optional<uint16_t> firstKey(bool read) override {
        asks.push_back(read ? 'R' : 'P');
        if (keys.empty()) return std::nullopt;
        return keys.front();
    }
    void keyTaken() override { moved("taken"); }
    void keyDropped() override { moved("dropped"); }
    // Sets no limit of its own, so the limit of 16 tested below has to come from the keyboard
    // service.
    void storeKey(uint16_t keyWord) override { keys.push_back(keyWord); }
    std::size_t keysWaiting() const override { return keys.size(); }

    std::deque<uint16_t> keys;
    std::string asks;
    std::vector<std::pair<uint16_t, std::string>> moves;

  private:
    // Notes the front key before removing it. There must be one: both callers rely on firstKey
    // having offered a key just before.
    void moved(const char* how) {
        moves.emplace_back(keys.front(), how);
        keys.pop_front();
    }
};

TEST(Keyboard, APluggedSourceServesEveryFunctionWithTheBiosRules) {
    Machine machine;
    RecordedKeys source;
    // From here the source replaces the queue that type() fills, until nullptr is plugged in.
    machine.keyboard.plugSource(&source);
    source.keys = {keys::f11, keys::greyUp, keys::f12};

    // The poll asks twice, once for F11 and once more after dropping it. With one ask for each of
    // the two reads that makes PPRR.
    Registers poll = vpc::callInterrupt(0x16, vpc::registersWith(0x0100));
    EXPECT_EQ(poll.ax, 0x4800) << "01h throws F11 away and translates grey Up";
    EXPECT_EQ(readKey(keyboardRead), 0x4800);
    EXPECT_EQ(readKey(keyboardReadEnhanced), keys::f12);
    const std::vector<std::pair<uint16_t, std::string>> moves = {
        {keys::f11, "dropped"}, {keys::greyUp, "taken"}, {keys::f12, "taken"}};
    EXPECT_EQ(source.moves, moves);
    EXPECT_EQ(source.asks, "PPRR") << "only a read may wait";

    // The earlier reads emptied the source, so exactly 16 stores fit. The next answers 1 in AL and
    // adds nothing.
    for (int i = 0; i < 16; ++i) vpc::callInterrupt(0x16, vpc::registersWith(0x0500, 0, 0x1E61));
    EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0500, 0, 0x1E61)).al(), 1) << "16 keys at most";
    EXPECT_EQ(source.keys.size(), 16u);
    EXPECT_EQ(machine.keyboard.pending(), 0u) << "the test's queue is not the source now";

    // Gives the queue back to the machine, where type() works again.
    machine.keyboard.plugSource(nullptr);
    machine.keyboard.type(keys::esc);
    EXPECT_EQ(readKey(keyboardRead), keys::esc);
}

TEST(Keyboard, ReadingFromAnEmptyQueueFailsTheTestClearly) {
    Machine machine;
    machine.keyboard.type(keys::f12);  // dropped by 00h, leaving nothing
    // F12 is thrown away in the first round, so the second function meets a queue that is empty
    // from the start. Both have to end in a Fault and not in an endless wait.
    for (const uint8_t function : {keyboardRead, keyboardReadEnhanced}) {
        try {
            readKey(function);
            FAIL() << "no Fault for function " << int(function);
        } catch (const vpc::Fault& fault) {
            EXPECT_NE(std::string(fault.what()).find("no key left"), std::string::npos) << fault.what();
        }
    }
}

TEST(Keyboard, SpeakerCallIsLoggedAndChangesNothing) {
    Machine machine;
    machine.keyboard.type(keys::esc);
    // AX comes back unchanged, and the waiting Esc stays in the queue.
    const Registers answer = vpc::callInterrupt(0x16, vpc::registersWith(0xFDFF, 0, 2));
    EXPECT_EQ(answer.ax, 0xFDFF);
    ASSERT_EQ(machine.keyboard.specialCalls().size(), 1u);
    EXPECT_EQ(machine.keyboard.specialCalls()[0].bx, 0);
    EXPECT_EQ(machine.keyboard.specialCalls()[0].cx, 2);
    EXPECT_EQ(machine.keyboard.pending(), 1u);

    int rung = 0;
    // With a listener set, the call goes to it and is no longer logged, so the log keeps its one
    // entry from before.
    machine.keyboard.setSpeakerListener([&rung] { ++rung; });
    vpc::callInterrupt(0x16, vpc::registersWith(0xFDFF, 0, 2));
    EXPECT_EQ(rung, 1);
    EXPECT_EQ(machine.keyboard.specialCalls().size(), 1u) << "heard by the listener instead";

    // The same AH with another AL is refused, as is function 03h.
    EXPECT_THROW(vpc::callInterrupt(0x16, vpc::registersWith(0xFD00)), vpc::Fault);
    EXPECT_THROW(vpc::callInterrupt(0x16, vpc::registersWith(0x0300)), vpc::Fault);
}

TEST(Keyboard, StoreFillsTheSixteenWordQueue) {
    Machine machine;
    // AL = 0 means stored, so the loop proves that all 16 places can be used.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0500, 0, 0x1E61)).al(), 0);
    EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0500, 0, 0x1E61)).al(), 1);
    EXPECT_EQ(machine.keyboard.pending(), 16u);
    // The refused store has not disturbed the keys already queued.
    EXPECT_EQ(readKey(keyboardRead), 0x1E61);
}

TEST(Keyboard, ShiftFlagsLiveInTheBiosDataArea) {
    Machine machine;
    // Written through the model and read from memory, then written to memory and read through
    // function 02h: both ways must meet in the same byte.
    machine.keyboard.setShiftFlags(0x02);
    EXPECT_EQ(peekByte(biosDataSegment, biosKeyboardFlagsOffset), 0x02);
    pokeByte(biosDataSegment, biosKeyboardFlagsOffset, 0x01);
    EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0200)).al(), 0x01);
}

TEST(Keyboard, TypedTextHasUsScanCodes) {
    Machine machine;
    // The text mixes lower case, upper case, a digit and CR. A capital keeps the key's scan code
    // and changes the character alone, as in 2C5Ah for 'Z'.
    machine.keyboard.typeText("aZ1 /\r");
    const uint16_t expected[] = {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x352F, 0x1C0D};
    for (const uint16_t key : expected) EXPECT_EQ(readKey(keyboardRead), key);
    // Checked when compiling: letters give the same Alt key in either case, and digits have codes
    // too.
    static_assert(keys::alt('M') == 0x3200 && keys::alt('q') == 0x1000 && keys::alt('1') == 0x7800);
}

TEST(Keyboard, KeysByNameAsScenariosAndTheManualWriteThem) {
    // Case does not matter in "esc", and the hyphen after Alt may be left out. Words can be joined
    // in camel case, as in pageDown.
    const std::pair<const char*, uint16_t> cases[] = {
        {"Esc", 0x011B},   {"esc", 0x011B},    {"Alt-M", 0x3200}, {"altM", 0x3200},
        {"F1", 0x3B00},    {"F10", 0x4400},    {"F12", 0x8600},   {"pageDown", 0x5100},
        {"Space", 0x3920}, {"greyUp", 0x48E0}, {"Alt-1", 0x7800}, {"Delete", 0x5300},
    };
    for (const auto& [name, word] : cases) EXPECT_EQ(vpc::keyNamed(name), word) << name;
    // Near misses must give no value at all: an empty name, function keys outside the range, Alt
    // with no key or with two, and an unknown modifier.
    for (const char* unknown : {"", "F13", "F0", "Alt-", "Alt-MM", "Meta-M"})
        EXPECT_FALSE(vpc::keyNamed(unknown).has_value()) << unknown;
}

}  // namespace
