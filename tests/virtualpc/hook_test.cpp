// Hooks on the interrupt vector table of the virtual PC: chaining as in real mode.
#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"

namespace {

using vpc::Machine;
namespace keys = vpc::keys;

// Installs hook functions on int 16h of a virtual machine, calls the interrupt and checks which
// handler's registers and flags come back. installHook stores the old vector in a FarPointer, the
// link by which a hook reaches the handler below it; a hook either answers with its own frame or
// passes the call on. Hooks are plain functions, so their saved vectors and the call count are
// globals shared by the tests. Other tests cover faults, the built-in handlers, an attached BIOS
// service and the order of events in a stack switch.
FarPointer previousKeyboard;
// Counts the calls of answerPollPassReads only; translateReads leaves it alone.
int hookCalls;

// Answers 01h itself (never a key waiting: AX = 1234h, the zero flag set), passes
// everything else on.
HookAction answerPollPassReads(Registers& frame) {
    ++hookCalls;
    if (frame.ah() == keyboardPoll) {
        frame.ax = 0x1234;
        frame.flags |= flagZero;
        return HookAction::answered;
    }
    frame.ax = 0xDEAD;  // lost too: passing on hands over the registers as called
    return HookAction::passOn;
}

// On top of the first hook: reads through the previous handler with a far call and
// turns 'a' into 'b'.
FarPointer previousOfOuter;
HookAction translateReads(Registers& frame) {
    if (frame.ah() != keyboardRead) return HookAction::passOn;
    // The far call puts the handler's answer into frame. From here the hook has to return
    // answered: the key is already taken, and passing on would read another one.
    callHandler(previousOfOuter, frame);
    // 3062h holds 62h, "b", in AL.
    if (frame.al() == 'a') frame.ax = 0x3062;
    return HookAction::answered;
}

class HookTest : public ::testing::Test {
  protected:
    // The count outlives a test, while the machine is new for each one.
    void SetUp() override { hookCalls = 0; }
    Machine machine;
};

TEST_F(HookTest, InstallKeepsThePreviousVectorAndPointsTheVectorAtTheEntry) {
    const FarPointer bios = machine.vector(0x16);
    installHook(0x16, answerPollPassReads, previousKeyboard);
    EXPECT_EQ(previousKeyboard, bios);
    EXPECT_FALSE(machine.vector(0x16) == bios);
    EXPECT_EQ(interruptVector(0x16), machine.vector(0x16)) << "the table holds real bytes";
}

TEST_F(HookTest, AnswerReturnsTheFrameWithItsFlagsAndPassOnTheHandlersAnswer) {
    installHook(0x16, answerPollPassReads, previousKeyboard);
    machine.keyboard.type(keys::esc);

    Registers poll = vpc::registersWith(0x0100, 0x1111);
    const Registers answered = vpc::callInterrupt(0x16, poll);
    EXPECT_EQ(answered.ax, 0x1234);
    EXPECT_EQ(answered.bx, 0x1111);
    EXPECT_EQ(answered.flags, poll.flags | flagZero) << "the caller's flags, with the hook's zero flag";

    // 11h is passed on: the BIOS's zero flag (key waiting: clear) reaches the caller.
    Registers enhancedPoll = vpc::registersWith(0x1100);
    // Set beforehand, so that a clear flag afterwards can only come from the BIOS's answer.
    enhancedPoll.flags |= flagZero;
    const Registers passed = vpc::callInterrupt(0x16, enhancedPoll);
    EXPECT_FALSE(passed.zero());
    EXPECT_EQ(passed.ax, keys::esc) << "the original registers went on, not the hook's";

    const Registers read = vpc::callInterrupt(0x16, vpc::registersWith(0x0000));
    EXPECT_EQ(read.ax, keys::esc);
    // The poll, the 11h call and the read each entered the hook once.
    EXPECT_EQ(hookCalls, 3);
}

TEST_F(HookTest, ChainsOfHooksAndFarCallsToThePreviousHandlerWork) {
    installHook(0x16, answerPollPassReads, previousKeyboard);
    // Installed second, so it is entered first, and previousOfOuter holds the first hook's entry.
    installHook(0x16, translateReads, previousOfOuter);
    machine.keyboard.typeText("ax");

    EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0000)).ax, 0x3062);
    EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0000)).al(), 'x');
    EXPECT_EQ(vpc::callInterrupt(0x16, vpc::registersWith(0x0100)).ax, 0x1234)
        << "the outer hook passed the poll on to the inner one, which answered it";
    // The inner hook ran for both reads, reached by the outer hook's far call, and for the poll
    // passed on to it.
    EXPECT_EQ(hookCalls, 3);

    // A far call with flags to a BIOS entry returns its flags as RETF 2 would.
    Registers poll = vpc::registersWith(0x0100);
    // previousKeyboard is the vector from before both hooks, so this call goes round them. Both
    // typed keys have been read by now.
    callHandler(previousKeyboard, poll);
    EXPECT_TRUE(poll.zero()) << "no key left: the BIOS sets ZF";
}

TEST_F(HookTest, UnknownVectorsAndFunctionsAreFaultsThatNameThem) {
    struct Case {
        uint8_t vector;
        uint16_t ax;
        const char* mentions;
    };
    const Case cases[] = {
        {0x21, 0x4C00, "int 21h: function AX=4C00h"},
        {0x17, 0x0300, "AX=0300h"},
        {0x14, 0x0200, "AX=0200h"},
        {0x1A, 0x0100, "AX=0100h"},
    };
    for (const Case& c : cases) {
        try {
            vpc::callInterrupt(c.vector, vpc::registersWith(c.ax));
            // Reached only when the call returns without throwing.
            ADD_FAILURE() << "no Fault for " << c.mentions;
        } catch (const vpc::Fault& fault) {
            EXPECT_NE(std::string(fault.what()).find(c.mentions), std::string::npos) << fault.what();
        }
    }
}

TEST_F(HookTest, BuiltInsAnswerTheEquipmentWordAndTheDosHandlers) {
    const Registers equipment = vpc::callInterrupt(0x11, vpc::registersWith(0xFFFD, 0x5078, 0, 0x4444));
    EXPECT_EQ(equipment.ax, Machine::equipmentWord);
    EXPECT_EQ(equipment.bx, 0x5078);
    EXPECT_EQ(equipment.cx, 0) << "no resident copy answers the presence query";
    EXPECT_EQ(equipment.dx, 0x4444);

    Registers critical = vpc::registersWith(0x0000);
    callHandler(builtInHandler(BuiltInHandler::failCriticalError), critical);
    // 3 in AL is the answer by which a critical error handler tells DOS to fail the call.
    EXPECT_EQ(critical.al(), 3);
    Registers ctrlBreak = vpc::registersWith(0x0000);
    callHandler(builtInHandler(BuiltInHandler::ignoreBreak), ctrlBreak);
    EXPECT_EQ(ctrlBreak.ax, 0);
}

TEST(StackSwitch, InterruptsAreOffOnlyAroundTheTwoSwitches) {
    Machine machine;
    // These are static so that the lambda can use them without a capture.
    static uint8_t stack[767];
    static const uint8_t* seenTop;
    static bool enabledInside;
    FarPointer saved{};
    // The stack grows downwards, so its top is the address just past the array's last byte.
    runOnStack(stack + sizeof stack, saved, [] {
        seenTop = Machine::current().currentStackTop();
        enabledInside = Machine::current().interruptsEnabled();
    });
    EXPECT_EQ(seenTop, stack + sizeof stack);
    EXPECT_TRUE(enabledInside);
    EXPECT_EQ(machine.currentStackTop(), nullptr);
    EXPECT_NE(saved.segment, 0);

    using Kind = vpc::CpuEvent::Kind;
    // Interrupts go off and on again around the switch, the function runs with them on, and the
    // same pair encloses the switch back.
    const std::vector<Kind> expected = {Kind::interruptsOff, Kind::stackSwitched, Kind::interruptsOn,
                                        Kind::interruptsOff, Kind::stackRestored, Kind::interruptsOn};
    std::vector<Kind> seen;
    for (const vpc::CpuEvent& event : machine.cpuEvents()) seen.push_back(event.kind);
    EXPECT_EQ(seen, expected);
}

TEST_F(HookTest, AnAttachedBiosServiceAnswersBehindTheHooksInPlaceOfTheModelsDevice) {
    machine.attachBiosService(0x16, [](Registers& regs) { regs.ax = 0x2C7A; });  // always 'z'
    installHook(0x16, answerPollPassReads, previousKeyboard);
    const FarPointer vectorWithHook = machine.vector(0x16);
    Registers read = vpc::registersWith(0x0000, 0);
    // The hook sets AX to DEADh and passes on, yet the attached service's 2C7Ah comes back.
    EXPECT_EQ(vpc::callInterrupt(0x16, read).ax, 0x2C7A);  // no key typed into the model
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(machine.vector(0x16), vectorWithHook);
    // The attachment is refused for int 21h.
    EXPECT_THROW(machine.attachBiosService(0x21, [](Registers&) {}), vpc::Fault);
}

}  // namespace
