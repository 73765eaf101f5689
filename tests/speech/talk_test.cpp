// TALK mode: the four keys speak rows of the foreground screen, every other key reaches
// the program, and the ways TALK mode ends.
#include <gtest/gtest.h>

#include "speech_machine.h"

namespace speech {
namespace {

using support::characterKey;
using support::readable;

const std::vector<uint16_t> justZ = {characterKey('z')};

class Talk : public SpeechMachine {
  protected:
    // Rows of the foreground screen on the active page; all others blank.
    void showRows(const std::vector<std::pair<uint8_t, std::string>>& rows) {
        const uint8_t page = machine.video.activePage();
        // Every row is blanked first, since text left over from before would be spoken too.
        for (uint8_t row = 0; row < 25; ++row) machine.video.putText(page, row, 0, std::string(80, ' '), 0x07);
        for (const auto& [row, text] : rows) machine.video.putText(page, row, 0, text, 0x1E);
    }

    // A line per row 0-24, "row NN" standing at column NN % 7.
    void showNumberedRows() {
        std::vector<std::pair<uint8_t, std::string>> rows;
        // Row 9 gets 9 % 7 = 2 blanks and then "row 09". The expected text has no indent, so these
        // rows also test that leading blanks are cut.
        for (uint8_t row = 0; row < 25; ++row) rows.push_back({row, std::string(row % 7, ' ') + line(row)});
        showRows(rows);
    }

    static std::string line(uint8_t row) {
        return "row " + std::string(1, char('0' + row / 10)) + char('0' + row % 10);
    }

    // Both ends are included: rows 2 to 4 give three lines, each with its own CR LF.
    static std::string spokenRows(uint8_t first, uint8_t last) {
        std::string text;
        for (uint8_t row = first; row <= last; ++row) text += line(row) + "\r\n";
        return text;
    }

    void installWithRows(uint8_t top, uint8_t bottom, bool reopen = false) {
        support::Settings chosen;
        chosen.more = [top, bottom, reopen] {
            residentState.talkTopRow = top;
            residentState.talkBottomRow = bottom;
            residentState.OptionFlags[optReopenSpeech] = reopen ? 1 : 0;
        };
        install(chosen);
    }

    // The foreground's cursor, on the active page.
    void placeCursor(uint8_t row, uint8_t column) {
        machine.video.setCursor(machine.video.activePage(), row, column);
    }
    // TALK reads cells through the BIOS, which reads at the cursor, so the foreground's cursor has
    // to travel along the row and be put back.
    void expectCursor(uint8_t row, uint8_t column) const {
        const CursorState cursor = machine.video.cursor(machine.video.activePage());
        EXPECT_TRUE(cursor.row == row && cursor.column == column) << "the cursor is put back\n" << screen();
    }
};

struct RowsCase {
    const char* name;
    uint8_t top, bottom;
    uint8_t cursorRow;
    uint16_t key;
    uint8_t first, last;  // rows spoken
};

// Alt-L ignores the talk rows. Alt-A runs from the top row to the cursor, but speaks at least the
// top row: cursor 3 with top 5 gives row 5. Alt-B runs from the cursor to the bottom row, but
// speaks at least the cursor's row: cursor 20 with bottom 15 gives row 20. A bottom row of 40 is
// cut to 24, the screen's last.
const RowsCase rowsCases[] = {
    {"LineIsTheCursorsRow", 5, 15, 9, altL, 9, 9},
    {"LineOutsideTheTalkRows", 5, 15, 20, altL, 20, 20},
    {"AboveFromTheTopRow", 5, 15, 8, altA, 5, 8},
    {"AboveWithTheCursorAboveTheTopRow", 5, 15, 3, altA, 5, 5},
    {"BelowToTheBottomRow", 5, 15, 12, altB, 12, 15},
    {"BelowWithTheCursorBelowTheBottomRow", 5, 15, 20, altB, 20, 20},
    {"ScreenFromTopToBottom", 2, 4, 20, altS, 2, 4},
    {"ScreenOfTheDefaultRows", 0, 24, 0, altS, 0, 24},
    {"BottomRowBelowTheScreensLast", 22, 40, 0, altS, 22, 24},
};

class TalkRows : public Talk, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(TalkRows, SpeakTheRowsOfTheirKey) {
    const RowsCase& c = GetParam();
    installWithRows(c.top, c.bottom);
    showNumberedRows();
    // Column 33 lies past the text, which ends before column 12, so a row spoken only from the
    // cursor on would come out empty.
    placeCursor(c.cursorRow, 33);
    talk({c.key});
    EXPECT_EQ(readable(machine.dos.speech.written()), readable(spokenRows(c.first, c.last)));
    EXPECT_TRUE(talkModeOn());
    expectCursor(c.cursorRow, 33);
    EXPECT_EQ(beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TalkRows, ::testing::ValuesIn(rowsCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct LineCase {
    const char* name;
    std::string row;
    std::string written;
};

// Control characters count as blanks at the ends but stay inside the text. One literal is split
// before the b, which is a hex digit and would otherwise be taken into the escape. A blank row
// writes nothing, not even CR LF.
const LineCase lineCases[] = {
    {"TwoWordsAndTrailingBlanks", "two words      ", "two words\r\n"},
    {"LeadingBlanksLeftOut", "        indented", "indented\r\n"},
    {"ASingleCharacter", "x", "x\r\n"},
    {"ControlCharactersAsBlanksAtTheEnds", "\x01\x02 a\x01\x02" "b \x03", "a\x01\x02" "b\r\n"},
    {"TheWholeWidth", std::string(80, 'w'), std::string(80, 'w') + "\r\n"},
    {"BlankRow", "", ""},
};

class TalkLine : public Talk, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TalkLine, IsWrittenFromItsFirstToItsLastVisibleCharacterWithCrLf) {
    install();
    showRows({{12, GetParam().row}});
    placeCursor(12, 0);
    talk({altL});
    EXPECT_EQ(readable(machine.dos.speech.written()), readable(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Cases, TalkLine, ::testing::ValuesIn(lineCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Talk, ABlankScreenWritesNothingAndTalkModeStays) {
    install();
    showRows({});
    machine.keyboard.setShiftFlags(0x03);  // looked at only after a row was written
    talk({altS});
    EXPECT_EQ(machine.dos.speech.written(), "");
    EXPECT_TRUE(talkModeOn());
    EXPECT_EQ(beeps(), 0);
}

TEST_F(Talk, OtherKeysReachTheProgramUnchanged) {
    install();
    showNumberedRows();
    // Has Alt-L's scan code but a character in the low byte: a match on the scan code alone would
    // take it from the program.
    const uint16_t lWithAltLsScan = 0x2600 | 'l';
    talk({altX, f1, lWithAltLsScan, support::keys::up},
         {altX, f1, lWithAltLsScan, support::keys::up, characterKey('z')});
    EXPECT_EQ(machine.dos.speech.written(), "");
    EXPECT_TRUE(talkModeOn());
}

TEST_F(Talk, TheKeysAreThoseOfTheKeyTable) {
    support::Settings chosen;
    // The table keeps just the high byte of a key word. With F1 put in, F1 speaks the cursor's row
    // and Alt-L passes to the program.
    chosen.more = [] { residentState.KeyTable[keySendLine] = highByte(f1); };
    install(chosen);
    showNumberedRows();
    placeCursor(7, 0);
    talk({altL, f1}, {altL, characterKey('z')});
    EXPECT_EQ(machine.dos.speech.written(), spokenRows(7, 7));
}

TEST_F(Talk, RowsAreReadOnTheActivePage) {
    install();
    // Has to come before the helpers, which write to the page that is active when they are called.
    machine.video.setActivePage(3);
    showRows({{4, "on page three"}});
    placeCursor(4, 10);
    talk({altL});
    EXPECT_EQ(machine.dos.speech.written(), "on page three\r\n");
    expectCursor(4, 10);
}

TEST_F(Talk, BothShiftKeysHeldStopAfterTheRowCloseTheDeviceAndBeep) {
    install();
    showNumberedRows();
    // Both Shift bits are set from the start, so the stop comes right after row 0 and the 24 rows
    // behind it stay unspoken.
    machine.keyboard.setShiftFlags(0x03);
    talk({altS, altL}, {altL, characterKey('z')});
    EXPECT_EQ(machine.dos.speech.written(), spokenRows(0, 0));
    EXPECT_FALSE(talkModeOn()) << "Alt-L then reaches the program";
    EXPECT_EQ(machine.dos.speech.events().back().kind, vpc::SpeechDevice::EventKind::close);
    EXPECT_EQ(machine.dos.speech.openCount(), 0);
    EXPECT_EQ(beeps(), 1);
}

TEST_F(Talk, OneShiftKeyHeldIsNotEnough) {
    install();
    showNumberedRows();
    for (const uint8_t flags : {0x01, 0x02}) {
        machine.keyboard.setShiftFlags(flags);
        talk({altS});
        EXPECT_TRUE(talkModeOn());
    }
}

TEST_F(Talk, AFailedWriteBeepsEndsTalkModeAndClosesTheDevice) {
    // The reopen option is on to show that it does not help here: the error is not the invalid
    // handle.
    installWithRows(0, 24, true);
    showNumberedRows();
    machine.dos.failNext(0x40, 0x1F);  // the menu itself writes nothing to the device
    type({settings.hotKey, support::keys::f10, altS, altL, characterKey('z')});
    // Alt-S was taken by TALK mode, which ended in its first row, so Alt-L is no longer a speaking
    // key.
    EXPECT_EQ(readKeys(2), (std::vector<uint16_t>{altL, characterKey('z')}));
    EXPECT_EQ(machine.dos.speech.written(), "") << "the other rows are not spoken";
    EXPECT_FALSE(talkModeOn());
    EXPECT_EQ(machine.dos.speech.openCount(), 0) << "PARLOTEX's handle is not left open";
    EXPECT_EQ(beeps(), 1);
}

// TALK mode beeps through `beep` itself: the beep option governs only the menu's reports.
TEST_F(Talk, ItsFailuresBeepWithTheBeepOptionOff) {
    support::Settings chosen;
    chosen.more = [] { residentState.OptionFlags[optBeep] = 0; };
    install(chosen);
    showNumberedRows();
    machine.keyboard.setShiftFlags(0x03);
    talk({altS});
    EXPECT_FALSE(talkModeOn());
    EXPECT_EQ(beeps(), 1) << "both Shift keys";

    // Released, so that the second ending can come from the failed write alone.
    machine.keyboard.setShiftFlags(0x00);
    machine.dos.failNext(0x40, 0x1F);
    talk({altL});
    EXPECT_FALSE(talkModeOn());
    EXPECT_EQ(beeps(), 1) << "a failed write";
}

struct InvalidHandleCase {
    const char* name;
    bool reopenOption;
    bool reopenFails;
    bool talkStays;
};

// Only the option together with a successful reopening keeps TALK mode after an invalid handle;
// the other two cases end it with a beep and a close.
const InvalidHandleCase invalidHandleCases[] = {
    {"ReopenedWithTheOption", true, false, true},
    {"EndsTalkWithoutTheOption", false, false, false},
    {"EndsTalkWhenTheReopeningFails", true, true, false},
};

class TalkInvalidHandle : public Talk, public ::testing::WithParamInterface<InvalidHandleCase> {};

TEST_P(TalkInvalidHandle, IsReopenedOnlyWithTheOptionAndWithoutControlStrings) {
    const InvalidHandleCase& c = GetParam();
    installWithRows(2, 4, c.reopenOption);
    showNumberedRows();
    type({settings.hotKey});
    whenKeysRunOut([&] {  // the menu has opened the device
        machine.dos.failNext(0x40, dosInvalidHandle);
        // Armed only now, as the menu's own opening must succeed; the failure is kept for the
        // reopening.
        if (c.reopenFails) machine.dos.failNext(0x3D, dosFileNotFound);
        events();
        beeps();
        type({support::keys::f10, altS, characterKey('z')});
    });
    EXPECT_EQ(readKeys(1), justZ);
    EXPECT_EQ(talkModeOn(), c.talkStays);
    EXPECT_EQ(beeps(), c.talkStays ? 0 : 1);
    if (c.talkStays) {
        // Rows 2 to 4 are asked for. The write of row 2 fails, the device is opened with no
        // control strings after it, and rows 3 and 4 follow.
        EXPECT_EQ(events(), (std::vector<std::string>{"open", "write " + line(3) + "\r\n",
                                                      "write " + line(4) + "\r\n"}))
            << "the failed row is not sent again";
        // No close is sent for the handle reported invalid, so the device counts both openings.
        EXPECT_EQ(machine.dos.speech.openCount(), 2);
    } else {
        EXPECT_EQ(events(), std::vector<std::string>{"close"});
        EXPECT_EQ(machine.dos.speech.openCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TalkInvalidHandle, ::testing::ValuesIn(invalidHandleCases),
                         [](const auto& test) { return std::string(test.param.name); });

// What the BIOS video service sees of the resident copy while TALK reads a cell.
struct CellReadWitness {
    // The spy is a plain function without an object, so what it needs is kept in static members,
    // which outlive a test and have to be set afresh by it.
    static inline vpc::Machine* machine = nullptr;
    static inline uint16_t residentSegment = 0;
    static inline std::vector<std::pair<uint8_t, const uint8_t*>> seen;  // popupActive, stack
    static inline FarPointer behind{};

    static HookAction spy(Registers& frame) {
        // Only function 08h, the reading of the cell at the cursor, is recorded; every call goes
        // on to the service behind.
        if (frame.ah() == 0x08) {
            seen.push_back({machine->peek(residentSegment, offsetof(ResidentHeader, popupActive)),
                            machine->currentStackTop()});
        }
        return HookAction::passOn;
    }
};

TEST_F(Talk, SpeaksOnThePopupStackWithPopupActiveSet) {
    installHook(0x10, CellReadWitness::spy, CellReadWitness::behind);
    install();
    CellReadWitness::machine = &machine;
    CellReadWitness::residentSegment = residentSegment();
    CellReadWitness::seen.clear();
    showRows({{12, "x"}});
    placeCursor(12, 0);
    talk({altL});  // the last cells read are TALK's: the menu gives its rows back by writes
    ASSERT_FALSE(CellReadWitness::seen.empty());
    const auto& [active, stack] = CellReadWitness::seen.back();
    EXPECT_EQ(active, 1);
    // The stack grows downwards, so its top is the end of the PopupStack array.
    EXPECT_EQ(stack, reinterpret_cast<const uint8_t*>(residentState.PopupStack) + popupStackSize);
    EXPECT_EQ(machine.currentStackTop(), nullptr);
    EXPECT_EQ(headerByte(offsetof(ResidentHeader, popupActive)), 0);
    EXPECT_TRUE(machine.interruptsEnabled());
    EXPECT_EQ(machine.dos.speech.written(), "x\r\n");
}

TEST_F(Talk, TheHotKeyEndsTalkModeAndTheMenuOpensTheDeviceAgain) {
    install();
    type({settings.hotKey});
    // Runs when the menu first waits: the events of the first opening are dropped, then F10 starts
    // TALK mode and the hot key is typed into it.
    whenKeysRunOut([this] {
        events();
        type({support::keys::f10, settings.hotKey});
    });
    // Runs when the second menu waits. Leaving TALK mode must have closed the device before the
    // menu opened it again with its strings.
    whenKeysRunOut([this] {
        EXPECT_FALSE(talkModeOn());
        std::vector<std::string> expected = {"close"};
        for (const std::string& event : openedWithStrings()) expected.push_back(event);
        EXPECT_EQ(events(), expected);
        type({support::keys::esc, characterKey('z')});
    });
    EXPECT_EQ(readKeys(1), justZ);
    EXPECT_EQ(events(), std::vector<std::string>{"close"});
}

// A key read from inside the speech (a driver that waits for a key, say) gets that key as
// typed: TALK mode never speaks again on the stack it is speaking from. A Ctrl-Break
// pressed meanwhile never reaches DOS, which would end the foreground program.
TEST_F(Talk, AKeyReadInsideTheSpeechIsHandedBackAndCtrlBreakThereIsIgnored) {
    install();
    showRows({{0, "spoken once"}});
    placeCursor(0, 0);
    talk({});
    events();
    std::vector<uint16_t> readInside;
    machine.dos.breakChecking = true;
    machine.dos.speech.backend = [&](vpc::SpeechDevice::EventKind kind, std::string_view) {
        // Acts on the first write alone; a later write would otherwise read a key and press
        // Ctrl-Break again.
        if (kind != vpc::SpeechDevice::EventKind::write || !readInside.empty()) return;
        Registers regs{};
        regs.setAh(keyboardRead);
        keyboardInterrupt(regs);
        readInside.push_back(regs.ax);
        machine.keyboard.pressCtrlBreak();
    };
    type({altL, altL, characterKey('y')});
    // The first Alt-L speaks, the second is read inside the speech, and y is left for the program.
    // The zero word behind it is the one Ctrl-Break puts in the keyboard buffer.
    EXPECT_EQ(readKeys(2), (std::vector<uint16_t>{characterKey('y'), 0x0000}));
    EXPECT_EQ(readInside, std::vector<uint16_t>{altL});
    EXPECT_EQ(events(), std::vector<std::string>{"write spoken once\r\n"});
    EXPECT_FALSE(machine.dos.breakNoted());
    EXPECT_TRUE(machine.vector(0x1B) == (FarPointer{0x0050, 0x0200})) << "DOS's own handlers back";
    EXPECT_TRUE(machine.vector(0x23) == (FarPointer{0x0010, 0x0200}));
    EXPECT_TRUE(machine.vector(0x24) == (FarPointer{0x0020, 0x0200}));
    EXPECT_TRUE(talkModeOn());
    // The function refers to readInside, a local, while the machine belongs to the fixture and
    // lives on past this test body.
    machine.dos.speech.backend = nullptr;
}

}  // namespace
}  // namespace speech
