// What a foreground program receives from int 16h with PARLOTEX resident.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/parlotex_machine.h"

namespace {

using support::characterKey;
using support::KeyAnswer;
namespace keys = support::keys;

// Plays the foreground program: keys are queued with type(), then read through int 16h while the
// resident hook decides which of them the program gets. A read that meets the hot key opens the
// menu inside that same call, and the menu takes its keys from the same queue. When the queue is
// empty, the whenKeysRunOut callback runs with the menu still open; it supplies the Esc that
// closes the menu and the key the waiting read returns. Header and state bytes are then checked
// for what the pop-up left behind.
class KeyboardHook : public support::ParlotexMachine {
  protected:
    void SetUp() override { install(); }
};

TEST_F(KeyboardHook, OrdinaryKeysPassUnchangedWithBothReadFunctions) {
    type({characterKey('a'), keys::altX, keys::f10, characterKey('b'), keys::greyUp});
    EXPECT_EQ(readKeys(3, keyboardRead),
              (std::vector<uint16_t>{characterKey('a'), keys::altX, keys::f10}));
    EXPECT_EQ(readKeys(2, keyboardReadEnhanced),
              (std::vector<uint16_t>{characterKey('b'), keys::greyUp}));
}

TEST_F(KeyboardHook, HotKeyIsConsumedAndTheReadReturnsTheKeyAfterTheMenu) {
    type({keys::altM});
    whenKeysRunOut([this] {
        expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD");
        type({keys::esc, characterKey('q')});
    });
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('q')});
}

TEST_F(KeyboardHook, PollSeesTheHotKeyWaitingAndTheFollowingReadOpensTheMenu) {
    type({keys::altM});
    whenKeysRunOut([this] { type({keys::esc, characterKey('k')}); });
    // The poll reports Alt-M as an ordinary waiting key and leaves it queued. The read that
    // follows is what consumes it, opens the menu and comes back with "k".
    const std::vector<KeyAnswer> answers = runForeground({keyboardPoll, keyboardRead});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].zero) << "a key waits";
    EXPECT_EQ(answers[0].ax, keys::altM) << "status calls pass through untouched";
    EXPECT_EQ(answers[1].ax, characterKey('k'));
}

TEST_F(KeyboardHook, AfterTheMenuTheNextKeyIsReadWithTheForegroundsFunction) {
    // The grey cursor keys keep their E0h character code only with the enhanced read.
    type({keys::altM});
    // The read that opened the menu has to fetch the next key with the caller's own function. With
    // the plain read the grey key would not come back as the word that was typed.
    whenKeysRunOut([this] { type({keys::esc, keys::greyUp}); });
    EXPECT_EQ(readKeys(1, keyboardReadEnhanced), std::vector<uint16_t>{keys::greyUp});
    EXPECT_EQ(stateByte(offsetof(ResidentState, readFunction)), keyboardReadEnhanced);
}

TEST_F(KeyboardHook, HotKeyInsideTheMenuIsAnOrdinaryKeyThere) {
    // Were the second Alt-M a second pop-up, the first Esc would close only that one and
    // "x" would be typed into the outer menu instead of reaching the program.
    type({keys::altM, keys::altM, keys::esc, characterKey('x')});
    // One read uses up all four keys: the first Alt-M opens the menu, the second is taken inside
    // it, Esc closes it and "x" is returned.
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('x')});
    EXPECT_EQ(headerByte(offsetof(ResidentHeader, popupActive)), 0);
}

TEST_F(KeyboardHook, HotKeyAgainRightAfterTheMenuOpensItAgain) {
    int openings = 0;
    type({keys::altM});
    // Esc closes the first menu and the Alt-M behind it is met by the same read, which is still
    // looking for a key to return. So a single read opens the menu twice, and the callbacks run in
    // the order they were registered.
    whenKeysRunOut([&] { ++openings; type({keys::esc, keys::altM}); });
    whenKeysRunOut([&] { ++openings; type({keys::esc, characterKey('y')}); });
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('y')});
    EXPECT_EQ(openings, 2);
}

TEST_F(KeyboardHook, WhilePopupActiveIsLeftSetTheHotKeyReachesPrograms) {
    // The flag is what stops a pop-up from starting inside another, so while it is 1 the hook
    // treats Alt-M like any other key.
    pokeHeader(offsetof(ResidentHeader, popupActive), 1);  // an abandoned pop-up
    type({keys::altM});
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{keys::altM});
}

TEST_F(KeyboardHook, InTalkModeOtherExtendedKeysReachTheProgramAndTheHotKeyEndsIt) {
    pokeHeader(offsetof(ResidentHeader, talkMode), 1);
    type({keys::altX, characterKey('c'), keys::greyUp});
    EXPECT_EQ(readKeys(3, keyboardReadEnhanced),
              (std::vector<uint16_t>{keys::altX, characterKey('c'), keys::greyUp}));

    type({keys::altM});
    whenKeysRunOut([this] { type({keys::esc, characterKey('d')}); });
    EXPECT_EQ(readKeys(1), std::vector<uint16_t>{characterKey('d')});
    EXPECT_EQ(headerByte(offsetof(ResidentHeader, talkMode)), 0);
}

TEST_F(KeyboardHook, ThroughAPopupTheCallerGetsOnlyAxChanged) {
    type({keys::altM});
    whenKeysRunOut([this] { type({keys::esc, characterKey('r')}); });
    Registers before{};
    // AH selects the enhanced read; the 77h in AL is filler that the returned key must replace.
    before.ax = makeWord(keyboardReadEnhanced, 0x77);
    before.bx = 0x1234;
    before.cx = 0x5678;
    before.dx = 0x9ABC;
    before.si = 0x1111;
    before.di = 0x2222;
    before.bp = 0x3333;
    before.ds = 0x4444;
    before.es = 0x5555;
    // Carry and zero are both set on entry, so a hook that returned its own flags instead of the
    // caller's would show up in the comparison.
    before.flags = 0x0202 | flagCarry | flagZero;
    Registers after = before;
    machine.run(vpc::ProgramImage{"FOREGRND", [&] { keyboardInterrupt(after); }, {}});
    EXPECT_EQ(after.ax, characterKey('r'));
    // AX is allowed to change and has been checked above. Putting the old value back lets one
    // memcmp cover the remaining registers and the flags.
    after.ax = before.ax;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0) << "a register besides AX changed";
}

class CharacterHotKey : public support::ParlotexMachine {
  protected:
    void SetUp() override {
        support::Settings chosen;
        chosen.hotKey = 0x00E5;  // character E5h with scan byte 0, as typed with Alt and the keypad
        install(chosen);
    }
};

TEST_F(CharacterHotKey, MatchesOnlyTheWholeKeyWord) {
    // The low byte is E5h as in the hot key, but the scan byte is 1Eh instead of 0. A hook
    // comparing characters alone would open the menu one key too early.
    const uint16_t sameCharacterWithScanCode = 0x1EE5;
    type({sameCharacterWithScanCode, 0x00E5});
    whenKeysRunOut([this] {
        expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD");
        type({keys::esc, characterKey('e')});
    });
    EXPECT_EQ(readKeys(2), (std::vector<uint16_t>{sameCharacterWithScanCode, characterKey('e')}));
}

}  // namespace
