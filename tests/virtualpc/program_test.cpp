// Programs on the virtual PC: prefix, environment, images and their live copies, ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/services.h"
#include "platform/virtualpc/machine.h"
#include "platform/virtualpc/testing.h"

namespace {

using vpc::Machine;
using vpc::ProgramEnd;
using vpc::ProgramImage;

// A program's own data, as PARLOTEX's resident block would be.
struct alignas(16) Block {
    // The starting values are what a new copy of the program must see, whatever an earlier copy
    // wrote.
    char tag[16] = "pristine";
    uint16_t counter = 7;
    FarPointer oldVector{};
};
Block block;
// A second region behind block, used to see what happens to memory that a resident program does
// not keep.
uint8_t scratch[40] = {1, 2, 3};

// Reads through segment and offset, as one program looks into another's memory. It stops at the
// zero or after 16 bytes, the size of the tag.
std::string readTag(uint16_t segment) {
    std::string tag;
    for (uint16_t i = 0; i < 16 && peekByte(segment, i) != 0; ++i) tag += static_cast<char>(peekByte(segment, i));
    return tag;
}

// Not part of the image's regions, so what the hook writes here can still be read when another
// copy is live.
std::string lastSeenTag;
// Answers the presence query with the segment of its own block. It names block directly, so the
// tag it records shows whose data was in place when it ran.
HookAction tagOnEquipment(Registers& frame) {
    if (frame.ax != 0xFFFD) return HookAction::passOn;
    lastSeenTag = block.tag;
    frame.cx = segmentOf(&block);
    return HookAction::answered;
}

// A program that marks its block, hooks int 11h and stays resident. The regions are laid out in
// the order given, so block starts the image and its segment is the image segment.
ProgramImage residentCopy() {
    return ProgramImage{"FIRST",
                        [] {
                            std::strcpy(block.tag, "first");
                            installHook(0x11, tagOnEquipment, block.oldVector);
                            // Keeps the 100h bytes of the prefix and the block, but not scratch
                            // behind it.
                            dosStayResident(0x100 + sizeof block);
                        },
                        {vpc::regionOf(block), vpc::regionOf(scratch)}};
}

TEST(Program, PrefixHoldsTheTailAndTheEnvironmentSegment) {
    Machine machine;
    // Static, as the program's entry captures nothing and needs somewhere to leave its results.
    static std::string tail, environment;
    static uint16_t psp;
    const vpc::ProgramOutcome outcome = machine.run(
        ProgramImage{"P",
                     [] {
                         const char* t = commandTail();
                         // Copies up to and including the CR that ends the tail.
                         tail.assign(t, std::strchr(t, '\r') + 1);
                         const uint16_t env = environmentSegment();
                         // The strings end with a zero each and the list with a second zero. The
                         // loop runs until two zeros meet and writes a bar for a single one.
                         for (uint16_t i = 0; peekByte(env, i) != 0 || peekByte(env, i + 1) != 0; ++i)
                             environment += static_cast<char>(peekByte(env, i) ? peekByte(env, i) : '|');
                         psp = dosGetProcess();
                     },
                     {}},
        "R");
    EXPECT_EQ(tail, "R\r");
    EXPECT_EQ(psp, outcome.psp);
    // The count at 80h leaves out the CR: "R" counts as 1 although two bytes follow.
    EXPECT_EQ(machine.peek(outcome.psp, 0x80), 1);
    EXPECT_EQ(machine.peek(outcome.psp, 0x00), 0xCD);
    EXPECT_EQ(environment, "PATH=C:\\|COMSPEC=C:\\COMMAND.COM");
    // 10h paragraphs are the 256 bytes of the prefix.
    EXPECT_EQ(outcome.imageSegment, outcome.psp + 0x10);
    EXPECT_EQ(outcome.how, ProgramEnd::exited);
    EXPECT_EQ(outcome.exitCode, 0) << "an entry that returns ends with code 0";

    // The tail area has 128 bytes, and the count and the CR take two of them. At most 126
    // characters fit, so 127 must fault.
    EXPECT_THROW(machine.run(ProgramImage{"P", [] {}, {}}, std::string(127, 'x')), vpc::Fault);
}

TEST(Program, ExitCodesAndTextArePerProcess) {
    Machine machine;
    struct Case {
        const char* text;
        uint8_t code;
    };
    for (const Case c : {Case{"one$ignored", 1}, Case{"zero\r\n$", 0}}) {
        // Static so that the captureless entry can reach the case; it is assigned anew in each
        // round because a static is initialised once.
        static Case current;
        current = c;
        const vpc::ProgramOutcome outcome = machine.run(ProgramImage{"P",
                                                                     [] {
                                                                         dosPrintText(current.text);
                                                                         dosExit(current.code);
                                                                     },
                                                                     {}});
        EXPECT_EQ(outcome.how, ProgramEnd::exited);
        EXPECT_EQ(outcome.exitCode, c.code);
        // DOS prints up to the dollar sign and leaves it out, so "one$ignored" gives "one". The
        // output belongs to one run and does not carry over to the next.
        EXPECT_EQ(outcome.output, std::string(c.text).substr(0, std::strcspn(c.text, "$")));
    }
    EXPECT_EQ(dosGetProcess(), machine.dos.currentProcess()) << "the shell is current again";
    EXPECT_THROW(dosExit(0), vpc::Fault) << "no program runs";
}

TEST(Program, PrintedTextReachesTheScreenByTeletypeOnlyWhenTheConsoleIsShown) {
    Machine machine;
    // The same image runs twice, once with the console hidden and once with it shown.
    const ProgramImage printer{"P", [] { dosPrintText("ab\r\nc$"); }, {}};
    for (const bool shown : {false, true}) {
        machine.dos.consoleOnScreen = shown;
        machine.video.setMode(3);
        machine.video.setCursor(0, 3, 5);
        machine.video.clearLog();
        machine.run(printer);
        // Five calls for a, b, CR, LF and c. The text starts at row 3, column 5; CR and LF lead to
        // row 4, column 0, and the c leaves the cursor in column 1.
        EXPECT_EQ(machine.video.callCount(0x0E), shown ? 5u : 0u);
        EXPECT_EQ(machine.video.rowBytes(0, 3).substr(5, 2), shown ? "ab" : "  ");
        EXPECT_EQ(machine.video.rowBytes(0, 4).substr(0, 1), shown ? "c" : " ");
        EXPECT_EQ(machine.video.cursor(0).row, shown ? 4 : 3);
        EXPECT_EQ(machine.video.cursor(0).column, shown ? 1 : 5);
    }
    // The console text collects over both runs, whether or not the screen shows it.
    EXPECT_EQ(machine.dos.console, "ab\r\ncab\r\nc");
}

TEST(Program, StayingResidentKeepsTheImageAndItsHooks) {
    Machine machine;
    const vpc::ProgramOutcome outcome = machine.run(residentCopy());
    EXPECT_EQ(outcome.how, ProgramEnd::stayedResident);
    EXPECT_EQ(outcome.residentBytes, 0x100 + sizeof block);
    EXPECT_STREQ(block.tag, "first") << "the resident image stays live for the test";
    // scratch began with 1, so CCh shows that the released part was overwritten.
    EXPECT_EQ(scratch[0], 0xCC) << "memory beyond the kept bytes was given back";

    // The program has ended, yet its hook still answers, because the vector and the kept memory
    // stay in place.
    const Registers answer = vpc::callInterrupt(0x11, vpc::registersWith(0xFFFD));
    EXPECT_EQ(answer.cx, outcome.imageSegment);
    EXPECT_EQ(lastSeenTag, "first");
}

TEST(Program, ASecondCopySeesTheFirstOnlyThroughItsSegment) {
    Machine machine;
    const vpc::ProgramOutcome first = machine.run(residentCopy());
    static uint16_t found;
    static std::string tagThere, ownTag;
    // Both copies use the same C++ variables. The machine swaps the bytes of the regions, so a
    // name such as block means the copy that is live, and the other copy is reached by segment.
    const vpc::ProgramOutcome second = machine.run(ProgramImage{
        "SECOND",
        [] {
            ownTag = block.tag;  // its own, pristine copy
            Registers query = vpc::registersWith(0xFFFD);
            equipmentInterrupt(query);  // the first copy's hook runs with the first's data
            found = query.cx;
            tagThere = readTag(found);
            // Writes into the first copy while the second is live. Offset 0 is the first letter of
            // the tag.
            pokeByte(found, 0, 'F');
            // Changes the second copy alone; the first must not show it afterwards.
            std::strcpy(block.tag, "second");
            dosExit(0);
        },
        {vpc::regionOf(block), vpc::regionOf(scratch)}});
    EXPECT_EQ(ownTag, "pristine");
    EXPECT_EQ(found, first.imageSegment);
    EXPECT_NE(second.imageSegment, first.imageSegment);
    EXPECT_EQ(tagThere, "first");
    EXPECT_EQ(lastSeenTag, "first");
    EXPECT_STREQ(block.tag, "First") << "the first copy is live again, with the poke";
}

TEST(Program, SegmentOfNeedsAParagraphOfTheLiveImage) {
    Machine machine;
    static uint16_t segment;
    machine.run(ProgramImage{"P",
                             [] {
                                 segment = segmentOf(&block);
                                 // The regions follow one another in the image: block takes 32
                                 // bytes, so scratch lies two paragraphs further on.
                                 EXPECT_EQ(segmentOf(scratch), segment + sizeof block / 16);
                                 EXPECT_EQ(linearAddressOf(scratch + 40), segment * 16u + sizeof block + 40);
                                 // One byte past a paragraph has no segment with offset 0, and a
                                 // variable outside the regions has no address on the virtual PC
                                 // at all. Both must fault.
                                 EXPECT_THROW(segmentOf(scratch + 1), vpc::Fault);
                                 static int elsewhere;
                                 EXPECT_THROW(segmentOf(&elsewhere), vpc::Fault);
                                 // Offset 16 is just behind the tag, the low byte of counter. The
                                 // high byte is already 0, so the word becomes 9.
                                 pokeByte(segment, 16, 9);
                                 EXPECT_EQ(block.counter, 9) << "a poke into the live image";
                             },
                             {vpc::regionOf(block), vpc::regionOf(scratch)}});
    EXPECT_EQ(block.counter, 9) << "the ended program's bytes stay until the machine goes";
}

TEST(Program, TheMachineRestoresPristineRegionsAndFaultsLeaveNoLiveImage) {
    {
        // The inner scope ends the machine before the last two checks, as its destruction is what
        // puts the regions back.
        Machine machine;
        EXPECT_THROW(machine.run(ProgramImage{"P",
                                              [] {
                                                  block.counter = 99;
                                                  // Int 21h is not served through its vector here, so
                                                  // this raises a Fault in the middle of the program,
                                                  // after the block was changed.
                                                  Registers regs = vpc::registersWith(0x4C00);
                                                  Machine::current().interrupt(0x21, regs);
                                              },
                                              {vpc::regionOf(block)}}),
                     vpc::Fault);
        // The Fault has left the shell as the current process, with its memory still allocated.
        EXPECT_TRUE(machine.isAllocated(0x0700)) << "the shell's prefix";
        EXPECT_EQ(machine.dos.currentProcess(), 0x0700);
    }
    EXPECT_EQ(block.counter, 7);
    EXPECT_STREQ(block.tag, "pristine");
}

TEST(Program, EnvironmentIsReleasedOnce) {
    Machine machine;
    static DosResult firstRelease, secondRelease, unknownRelease;
    static uint16_t environment;
    machine.run(ProgramImage{"P",
                             [] {
                                 environment = environmentSegment();
                                 // The first release frees the block. The second names a segment
                                 // that is no longer allocated and gets error 9, with carry set.
                                 firstRelease = dosReleaseMemory(environment);
                                 secondRelease = dosReleaseMemory(environment);
                                 unknownRelease = dosReleaseMemory(0x1234);
                             },
                             {}});
    EXPECT_FALSE(firstRelease.carry);
    EXPECT_TRUE(secondRelease.carry);
    EXPECT_EQ(secondRelease.ax, 9);
    EXPECT_TRUE(unknownRelease.carry);
    EXPECT_FALSE(machine.isAllocated(environment));
}

TEST(Program, InDosByteIsWhereDosSaysAndVectorsAreRealBytes) {
    Machine machine;
    const FarPointer inDos = dosInDosAddress();
    EXPECT_EQ(peekByte(inDos.segment, inDos.offset), 0);
    // The flag is changed in the model and read through the address DOS hands out, so both must
    // mean the same byte.
    machine.setInDos(1);
    EXPECT_EQ(peekByte(inDos.segment, inDos.offset), 1);

    dosSetVector(0x60, FarPointer{0x1234, 0x5678});
    // A vector takes four bytes at its number times four, offset first: vector 60h has its offset
    // at 180h and its segment at 182h.
    EXPECT_EQ(peekWord(0, 0x60 * 4), 0x1234);
    EXPECT_EQ(peekWord(0, 0x60 * 4 + 2), 0x5678);
    EXPECT_EQ(dosGetVector(0x60), (FarPointer{0x1234, 0x5678}));
}

TEST(Program, ACriticalErrorAnsweredAbortEndsTheProgramAndFailGoesOn) {
    Machine machine;
    // The process id keeps test programs that run at the same time out of each other's folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vpc-critical-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    machine.dos.mount('D', folder);
    machine.dos.raiseCriticalErrors('D');

    static bool afterOpen;
    afterOpen = false;
    const vpc::ProgramOutcome aborted = machine.run(ProgramImage{"P",
                                                                 [] {
                                                                     // The program sets no handler of its own, so the
                                                                     // critical error is answered with abort and the open
                                                                     // does not return. afterOpen staying false proves
                                                                     // it.
                                                                     dosOpen("D:\\X.TXT", dosAccessRead);
                                                                     afterOpen = true;
                                                                 },
                                                                 {vpc::regionOf(block)}});
    EXPECT_EQ(aborted.how, ProgramEnd::aborted);
    EXPECT_FALSE(afterOpen);

    static DosResult failed;
    machine.run(ProgramImage{"P",
                             [] {
                                 // With this handler the answer is fail: the open returns to the
                                 // program with carry set and an error code.
                                 dosSetVector(0x24, builtInHandler(BuiltInHandler::failCriticalError));
                                 failed = dosOpen("D:\\X.TXT", dosAccessRead);
                             },
                             {}});
    EXPECT_TRUE(failed.carry);
    EXPECT_EQ(failed.ax, dosFailOnCriticalError);
    EXPECT_FALSE(machine.vector(0x24) == builtInHandler(BuiltInHandler::failCriticalError))
        << "DOS puts int 24h back from the prefix when the program ends";
    std::filesystem::remove_all(folder);
}

}  // namespace
