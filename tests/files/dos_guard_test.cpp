// The menu's DOS calls inside another program's keyboard call: refused while DOS cannot
// take one, and guarded against Ctrl-Break (and critical errors, in the reader and writer
// tests) so that the foreground program is never ended under the user.
#include <gtest/gtest.h>

#include <string>

#include "files_machine.h"

namespace files {
namespace {

constexpr uint16_t altD = 0x2000, altT = 0x1400;
constexpr FarPointer dosOwnBreakHandler{0x0010, 0x0200};  // the virtual PC's DOS
constexpr FarPointer dosOwnCriticalErrorHandler{0x0020, 0x0200};

const std::string textRow = "text row one";

struct BusyState {
    const char* name;
    uint8_t inDos;
    uint8_t criticalErrorFlag;
    uint8_t foregroundReadsThroughDos;  // the DOS function it reads its key with, or 0
};

struct DosKey {
    const char* name;
    uint16_t key;
};

class DosBusy : public FilesMachine,
                public ::testing::WithParamInterface<std::tuple<BusyState, DosKey>> {
  protected:
    void SetUp() override {
        install();
        putHostFile("READ.TXT", "read me\r\n");
    }
};

TEST_P(DosBusy, KeysThatNeedDosBeepAndShowDosBusyInsteadOfCallingIt) {
    const auto& [state, dosKey] = GetParam();
    readThroughDos = state.foregroundReadsThroughDos;
    session(
        [&] {
            if (state.foregroundReadsThroughDos == 0) {
                machine.setInDos(state.inDos);
                machine.setCriticalErrorFlag(state.criticalErrorFlag);
            }
            putReadField("READ.TXT");
            putWriteField("OUT.TXT");
            putMenuText(1, 0, textRow + std::string(80 - textRow.size(), ' '));
            beepsSinceLastCheck();
        },
        {{{dosKey.key}, [&] {
              expectStatus("DOS BUSY!!! ");
              EXPECT_EQ(beepsSinceLastCheck(), 1);
              expectNothingOpen();
              EXPECT_EQ(menuRowBytes(1).substr(0, textRow.size()), textRow)
                  << "nothing read or stamped\n" << screen();
          }}});
    EXPECT_FALSE(hostFileExists("OUT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    StatesAndKeys, DosBusy,
    ::testing::Combine(::testing::Values(BusyState{"InDosAbove1", 2, 0, 0},
                                         BusyState{"CriticalErrorPrompt", 0, 1, 0},
                                         // COPY CON, a C program's stdin: InDOS 1 in 3Fh
                                         BusyState{"ReadingConByHandle", 0, 0, 0x3F}),
                       ::testing::Values(DosKey{"AltR", keys::altR}, DosKey{"AltW", keys::altW},
                                         DosKey{"AltD", altD}, DosKey{"AltT", altT})),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

class DosGuard : public FilesMachine {
  protected:
    void SetUp() override { install(); }

    // The WRITE field names OUT.TXT; the text rows hold textRow and two blank rows.
    void prepareWrite() {
        putWriteField("OUT.TXT");
        putMenuText(1, 0, textRow + std::string(80 - textRow.size(), ' '));
        putMenuText(2, 0, std::string(80, ' '));
        putMenuText(3, 0, std::string(80, ' '));
    }
};

// Inside a console function (the shell's prompt reads with 0Ah, PAUSE with 08h) DOS
// runs the functions above 0Ch on another stack: they may be called, at InDOS 1.
TEST_F(DosGuard, InsideAConsoleReadTheKeysCallDosAfterTheWarning) {
    for (const uint8_t consoleRead : {0x01, 0x07, 0x08}) {
        readThroughDos = consoleRead;
        std::filesystem::remove(drive / "OUT.TXT");
        session([&] { prepareWrite(); }, {{{keys::altW}, [&] { expectStatus(cleared); }}});
        EXPECT_EQ(hostFile("OUT.TXT"), textRow + "\r\n") << "function " << int(consoleRead);
    }
}

// What the watch on int 21h keeps the pop-up from: a DOS call on the stack of the call
// it interrupted. The machine's DOS refuses it as a real one crashes.
TEST_F(DosGuard, TheMachinesDosFaultsACallMadeInsideAHandleRead) {
    readThroughDos = 0x3F;
    std::string fault;
    session([&] {
                try {
                    dosGetDate();
                } catch (const vpc::DosFault& error) {
                    fault = error.what();
                }
            },
            {});
    EXPECT_NE(fault.find("DOS 2Ah called while DOS 3Fh is in progress"), std::string::npos) << fault;
}

TEST_F(DosGuard, CtrlBreakDuringAFileOperationIsIgnoredAndDosGetsItsHandlerBack) {
    machine.dos.breakChecking = true;  // BREAK ON: every DOS call looks for it
    session([&] {
                prepareWrite();
                machine.keyboard.pressCtrlBreak();
            },
            {{{keys::altW}, [&] {
                  EXPECT_FALSE(machine.dos.breakNoted()) << "DOS acted on the break";
                  expectStatus(cleared);
              }}});
    EXPECT_EQ(hostFile("OUT.TXT"), textRow + "\r\n");
    EXPECT_TRUE(machine.vector(0x23) == dosOwnBreakHandler);
    EXPECT_TRUE(machine.vector(0x24) == dosOwnCriticalErrorHandler);
}

// The BIOS tells DOS of Ctrl-Break through int 1Bh; DOS acts on it at its next check,
// after the pop-up, and would end the foreground program then.
TEST_F(DosGuard, CtrlBreakTypedInTheMenuNeverReachesDos) {
    constexpr FarPointer dosOwnBreakKeyHandler{0x0050, 0x0200};
    machine.dos.breakChecking = true;
    machine.dos.speech.present = false;  // no DOS call in the pop-up after the break
    session([&] { machine.keyboard.pressCtrlBreak(); }, {});
    EXPECT_FALSE(machine.dos.breakNoted()) << "DOS learnt of the break";
    EXPECT_TRUE(machine.vector(0x1B) == dosOwnBreakKeyHandler);
    bool dosCallReturned = false;
    machine.run(vpc::ProgramImage{"FOREGRND", [&] {
        dosGetDate();
        dosCallReturned = true;
    }, {}});
    EXPECT_TRUE(dosCallReturned) << "the foreground program's next DOS call ended it";
}

// What the pop-up guards against: without it the same break ends the program.
TEST_F(DosGuard, CtrlBreakBeforeADosCallEndsAProgramThatLeavesDosItsHandler) {
    machine.dos.breakChecking = true;
    machine.keyboard.pressCtrlBreak();
    bool dosCallReturned = false;
    const vpc::ProgramOutcome outcome = machine.run(vpc::ProgramImage{"FOREGRND", [&] {
        Registers regs{};
        keyboardInterrupt(regs);
        dosGetDate();
        dosCallReturned = true;
    }, {}});
    EXPECT_EQ(outcome.how, vpc::ProgramEnd::aborted);
    EXPECT_FALSE(dosCallReturned);
}

}  // namespace
}  // namespace files
