// The speech device from the menu: opened with its control strings at every pop-up, the
// speech mark, the menu's speech path and F10.
#include <gtest/gtest.h>

#include "speech_machine.h"

namespace speech {
namespace {

using support::readable;
namespace keys = support::keys;

// The speech mark in the menu's frame: two double lines (CDh) while the device is ready, with "NO"
// in their place when it is not.
const std::string box2 = "\xCD\xCD";
// The status area without a message is one blank and eleven CDh. The message below also fills
// twelve bytes, eight of text and four of line, so the whole area is compared each time.
const std::string frame = " " + std::string(11, '\xCD');
const std::string nothing = "nothing \xCD\xCD\xCD\xCD";

class SpeechMenu : public SpeechMachine {};

// events() hands over what came since its last call, so the check inside the menu takes the
// opening and the control strings, and after Esc just the close is left. The second round shows
// that a pop-up opens the device anew.
TEST_F(SpeechMenu, EveryPopupOpensTheDeviceSendsTheStringsAndEscClosesIt) {
    install();
    for (int popup = 0; popup < 2; ++popup) {
        inMenu({}, [this] {
            EXPECT_EQ(readable(speechMark()), readable(box2)) << screen();
            EXPECT_EQ(events(), openedWithStrings());
        });
        EXPECT_EQ(events(), std::vector<std::string>{"close"});
    }
    EXPECT_EQ(machine.dos.speech.openCount(), 0);
}

TEST_F(SpeechMenu, ControlStringsGoInSlotOrderUpToTheFirstOfLengthZero) {
    support::Settings chosen;
    chosen.more = [] {
        ControlString* strings = residentState.speechControlStrings;
        // Each slot holds a length and its bytes. Slots 0 and 1 are sent with 7 and 1 bytes, the 0
        // in slot 2 ends the list, and xyz in slot 3 stays unsent although its length is 3.
        strings[0] = {7, {'1', '2', '3', '4', '5', '6', '7'}};
        strings[1] = {1, {'\x1B'}};
        strings[2] = {0, {}};
        strings[3] = {3, {'x', 'y', 'z'}};
    };
    install(chosen);
    inMenu({}, [this] {
        EXPECT_EQ(events(), (std::vector<std::string>{"open", "ioctl 1234567", "ioctl \x1B"}));
    });
}

TEST_F(SpeechMenu, ADeviceThatIsNotThereShowsNoAndF10OnlyBeeps) {
    machine.dos.speech.present = false;
    install();
    inMenu({keys::f10}, [this] {
        EXPECT_EQ(speechMark(), "NO") << screen();
        EXPECT_EQ(beeps(), 1);
        expectMenuRow(0, "Read\xCD" + std::string(34, ' ') + "\xCDWrite\xCD");  // still open
    });
    EXPECT_FALSE(talkModeOn());
    EXPECT_EQ(stateWord(offsetof(ResidentState, speechHandle)), noFileHandle) << "never set";
}

TEST_F(SpeechMenu, TheSecondStringRefusedClosesTheDeviceAndF10OnlyBeeps) {
    machine.dos.speech.refuseIoctlNumber = 2;
    install();
    inMenu({keys::f10}, [this] {
        EXPECT_EQ(speechMark(), "NO") << screen();
        EXPECT_EQ(events(), (std::vector<std::string>{"open", "ioctl SV2", "close"}));
        EXPECT_EQ(beeps(), 1);
    });
    EXPECT_EQ(events(), std::vector<std::string>{}) << "Esc leaves a closed device alone";
    EXPECT_FALSE(talkModeOn());
}

TEST_F(SpeechMenu, F10KeepsTheDeviceOpenForTalkMode) {
    install();
    talk({});
    EXPECT_TRUE(talkModeOn());
    EXPECT_EQ(events(), openedWithStrings()) << "not closed";
    EXPECT_EQ(machine.dos.speech.openCount(), 1);
}

TEST_F(SpeechMenu, TheDeviceIsOpenedUnderPARLOTEXsOwnProcess) {
    install();
    inMenu(
        [this] {
            putMenuText(0, 46, "st ");
            putMenuText(1, 0, std::string(80, ' '));
            putMenuText(1, 0, "hello");
        },
        {altL}, [] {});
    // Without an event the loop below would check nothing and pass.
    ASSERT_FALSE(machine.dos.speech.events().empty());
    for (const uint16_t psp : eventProcesses()) EXPECT_EQ(psp, installed.psp);
}

struct MenuSpeechCase {
    const char* name;
    std::string field;
    std::string row;  // menu row 1 from column 0
    uint8_t column;
    uint16_t key;
    std::string written;  // "" nothing
    std::string status;
    int beeps;
};

// A key speaks from the cursor on: column 6 of "hello world" gives "world", and column 5 of "hello
// world" skips the blanks up to column 8. With nothing left to speak there is one beep and a
// message. A field that is not the exact name followed by a blank gives no speech, no message and
// no beep.
const MenuSpeechCase menuSpeechCases[] = {
    {"TwoWordsWithoutLeadingOrTrailingBlanks", "st", "   two words   ", 0, altL, "two words\r\n", frame, 0},
    {"ASingleCharacter", "st", "x", 0, altL, "x\r\n", frame, 0},
    {"SendLineSpeaksFromTheCursor", "st", "hello world", 6, altL, "world\r\n", frame, 0},
    {"FromTheCursorOnABlank", "st", "hello   world", 5, altP, "world\r\n", frame, 0},
    {"ControlCharactersCountAsBlanksAtTheEnds", "st", "\x01\x02" "a\x01 b\x03", 0, altL,
     "a\x01 b\r\n", frame, 0},
    {"NameThenABlankAndMore", "st more", "abc", 0, altL, "abc\r\n", frame, 0},
    {"FromBeyondTheLastCharacter", "st", "abc", 3, altL, "", nothing, 1},
    {"BlankRow", "st", "", 0, altL, "", nothing, 1},
    {"NameFollowedByALetter", "stx", "abc", 0, altL, "", frame, 0},
    {"NameInUpperCase", "ST", "abc", 0, altL, "", frame, 0},
    {"PartOfTheName", "s", "abc", 0, altL, "", frame, 0},
    {"NameFollowedByATab", "st\x09", "abc", 0, altL, "", frame, 0},
    {"NotAPortInUpperCase", "P1", "abc", 0, altL, "", frame, 0},
};

class MenuSpeech : public SpeechMachine, public ::testing::WithParamInterface<MenuSpeechCase> {
  protected:
    void SetUp() override { install(); }
};

TEST_P(MenuSpeech, SpeaksTheRowFromTheCursorWhenTheFieldNamesTheDevice) {
    const MenuSpeechCase& c = GetParam();
    inMenu(
        [&] {
            std::string field = c.field;
            // The field is filled to its full width, columns 46 to 79, so no earlier text follows
            // the name.
            field.resize(34, ' ');
            putMenuText(0, 46, field);
            putMenuText(1, 0, std::string(80, ' '));
            putMenuText(1, 0, c.row);
            events();
            // Reading the count resets it, so beeps from before the key do not count.
            beeps();
        },
        support::concat(keysToReach(1, c.column), std::vector<uint16_t>{c.key}),
        [&] {
            EXPECT_EQ(readable(statusArea()), readable(c.status)) << screen();
            EXPECT_EQ(beeps(), c.beeps);
            expectCursorAt(1, c.column);
        });
    EXPECT_EQ(readable(machine.dos.speech.written()), readable(c.written));
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuSpeech, ::testing::ValuesIn(menuSpeechCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SpeechMenu, AnyOtherDeviceNameIsMatchedByteForByteUpToItsNul) {
    machine.dos.speech.name = "VOX1234";
    support::Settings chosen;
    chosen.more = [] {
        const char name[] = "vox1234";
        // sizeof counts the NUL, so eight bytes are copied and the name in the state is
        // terminated.
        for (uint8_t i = 0; i < sizeof name; ++i) residentState.speechDeviceName[i] = name[i];
    };
    install(chosen);
    // Of the three only the first speaks: "vox123 " has a blank where the name has its 4, and
    // "vox12345" goes on with a 5 where a blank must follow.
    for (const char* field : {"vox1234 ", "vox123 ", "vox12345"}) {
        inMenu([&] { putMenuText(0, 46, field); putMenuText(1, 0, "said" + std::string(76, ' ')); },
               {altL}, [] {});
    }
    EXPECT_EQ(machine.dos.speech.written(), "said\r\n");
}

TEST_F(SpeechMenu, WithTheDeviceUnavailableEveryOtherFieldOnlyBeeps) {
    machine.dos.speech.present = false;
    install();
    for (const char* field : {"st ", "anything"}) {
        inMenu([&] { putMenuText(0, 46, field); beeps(); }, {altL}, [this] {
            EXPECT_EQ(beeps(), 1);
            EXPECT_EQ(readable(statusArea()), readable(frame)) << "no text";
        });
    }
}

TEST_F(SpeechMenu, AFailedWriteShowsNothing) {
    install();
    inMenu(
        [this] {
            putMenuText(0, 46, "st ");
            // Armed after the pop-up, so that the next DOS write, function 40h, is the one that
            // speaks the row.
            machine.dos.failNext(0x40, 0x1F);
            beeps();
        },
        {altL}, [this] {
            EXPECT_EQ(readable(statusArea()), readable(frame));
            EXPECT_EQ(beeps(), 0);
            EXPECT_EQ(readable(speechMark()), readable(box2));
        });
}

}  // namespace
}  // namespace speech
