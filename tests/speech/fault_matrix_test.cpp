// Every DOS call the speech device takes, from the menu and from TALK mode (its open,
// each control string, a written line), failing with each error DOS can give (1 to 6, a code above the table, a device's critical error
// answered Fail, which DOS returns as error 83): the speech mark or the beep says so, no
// handle of ours is left open, and the menu still takes keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech_machine.h"

namespace speech {
namespace {

using support::characterKey;
using support::readable;
namespace keys = support::keys;

constexpr uint16_t openCall = 0x3D, writeCall = 0x40;
constexpr uint16_t failedOnTheDevice = 83;  // int 24h answered Fail
constexpr uint16_t codes[] = {1, 2, 3, 4, 5, 6, 200, failedOnTheDevice};

const std::string box2 = "\xCD\xCD";
const std::string frame = " " + std::string(11, '\xCD');

enum class Where { open, ioctl, menuWrite, talkWrite };

struct SpeechFault {
    std::string name;
    Where where;
    uint16_t code;
    unsigned ioctlNumber = 0;  // which control string fails, from 1
};

void PrintTo(const SpeechFault& c, std::ostream* out) { *out << c.name; }

std::vector<SpeechFault> allSpeechFaults() {
    const struct {
        Where where;
        const char* name;
    } places[] = {{Where::open, "Open"},
                  {Where::menuWrite, "MenuWrite"},
                  {Where::talkWrite, "TalkWrite"}};
    std::vector<SpeechFault> cases;
    for (const uint16_t code : codes) {
        const std::string error = "Error" + std::to_string(code);
        for (const auto& place : places) cases.push_back({place.name + error, place.where, code});
        for (unsigned number = 1; number <= defaultStrings.size(); ++number)
            cases.push_back({"Ioctl" + std::to_string(number) + error, Where::ioctl, code, number});
    }
    return cases;
}

class SpeechFaultMatrix : public SpeechMachine, public ::testing::WithParamInterface<SpeechFault> {
  protected:
    std::vector<uint16_t> ourHandles() const { return machine.dos.openHandles(installed.psp); }

    // A character typed at the cursor shows there: the menu still answers.
    std::vector<uint16_t> typedQ() const { return {characterKey('Q')}; }
    void expectQAtTheCursor() const {
        const CursorState cursor = machine.video.cursor(machine.video.activePage());
        EXPECT_EQ(machine.video.cell(machine.video.activePage(), cursor.row, cursor.column - 1).character, 'Q')
            << screen();
    }
};

TEST_P(SpeechFaultMatrix, ShowsTheFailureLeavesNoHandleOpenAndTheMenuAnswering) {
    const SpeechFault& c = GetParam();
    support::Settings chosen;
    chosen.more = [] { residentState.OptionFlags[optReopenSpeech] = 0; };
    install(chosen);
    if (c.where == Where::open || c.where == Where::ioctl) {
        if (c.where == Where::open) machine.dos.failNext(openCall, c.code);
        if (c.where == Where::ioctl) {
            machine.dos.speech.refuseIoctlNumber = c.ioctlNumber;
            machine.dos.speech.refuseIoctlCode = c.code;
        }
        beeps();
        // F10 with the device not open beeps and stays in the menu.
        inMenu({keys::f10, characterKey('Q')}, [&] {
            EXPECT_EQ(speechMark(), "NO") << screen();
            EXPECT_EQ(beeps(), 1);
            EXPECT_EQ(machine.dos.speech.ioctlStrings().size(), c.where == Where::ioctl ? c.ioctlNumber - 1 : 0u);
            EXPECT_EQ(machine.dos.speech.openCount(), 0);
            EXPECT_TRUE(ourHandles().empty());
            expectQAtTheCursor();
        });
        EXPECT_FALSE(talkModeOn());
    } else if (c.where == Where::menuWrite) {
        // The menu's speech path: a failed write shows nothing and keeps the device.
        inMenu(
            [&] {
                putMenuText(0, 46, "st ");
                machine.dos.failNext(writeCall, c.code);
                beeps();
            },
            {altL, characterKey('Q')}, [&] {
                EXPECT_EQ(readable(statusArea()), readable(frame));
                EXPECT_EQ(beeps(), 0);
                EXPECT_EQ(readable(speechMark()), readable(box2));
                EXPECT_EQ(machine.dos.speech.openCount(), 1);
                expectQAtTheCursor();
            });
    } else {
        // TALK mode: the failed row beeps, ends TALK mode and closes the device.
        machine.video.putText(machine.video.activePage(), 12, 0, "spoken", 0x07);
        machine.video.setCursor(machine.video.activePage(), 12, 0);
        machine.dos.failNext(writeCall, c.code);
        talk({altL});  // the key is taken; the program reads the next
        EXPECT_FALSE(talkModeOn());
        EXPECT_EQ(beeps(), 1);
        EXPECT_EQ(machine.dos.speech.written(), "");
        // The menu opens again with the device.
        inMenu({characterKey('Q')}, [&] {
            EXPECT_EQ(readable(speechMark()), readable(box2)) << screen();
            expectQAtTheCursor();
        });
    }
    EXPECT_EQ(machine.dos.speech.openCount(), 0) << "closed when the menu or TALK mode ends";
    EXPECT_TRUE(ourHandles().empty());
}

INSTANTIATE_TEST_SUITE_P(Speech, SpeechFaultMatrix, ::testing::ValuesIn(allSpeechFaults()),
                         [](const ::testing::TestParamInfo<SpeechFault>& caseInfo) {
                             return caseInfo.param.name;
                         });

}  // namespace
}  // namespace speech
