// One handle table per process: handles are invisible to other processes, and ending a
// process closes what it left open.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

constexpr uint16_t firstProgram = 0x1000;
constexpr uint16_t secondProgram = 0x2000;

TEST_F(DosKernelTest, HandlesOfOneProcessAreInvalidInAnother) {
    putFile("A.TXT", "first");
    putFile("B.TXT", "second");
    dos.createProcess(firstProgram);
    dos.setCurrentProcess(firstProgram);
    const uint16_t first = openOk("A.TXT", dosAccessRead);
    EXPECT_EQ(first, 5);

    dos.createProcess(secondProgram);
    dos.setCurrentProcess(secondProgram);
    char buffer[8];
    EXPECT_EQ(dos.read(first, buffer, 8).ax, dosInvalidHandle);
    EXPECT_EQ(dos.close(first).ax, dosInvalidHandle);
    const uint16_t second = openOk("B.TXT", dosAccessRead);
    EXPECT_EQ(second, 5);  // the same number, its own file
    EXPECT_EQ(readAll(second), "second");

    dos.setCurrentProcess(firstProgram);
    EXPECT_EQ(readAll(first), "first");
    EXPECT_EQ(dos.openFileNames(firstProgram), std::vector<std::string>{"C:\\A.TXT"});
    EXPECT_EQ(dos.openFileNames(secondProgram), std::vector<std::string>{"C:\\B.TXT"});
}

TEST_F(DosKernelTest, EndingAProcessClosesItsHandles) {
    putFile("A.TXT", "a");
    dos.createProcess(firstProgram);
    dos.setCurrentProcess(firstProgram);
    openOk("A.TXT", dosAccessRead);
    openOk("ST", dosAccessWrite);
    EXPECT_EQ(dos.openHandles(firstProgram), (std::vector<uint16_t>{5, 6}));

    dos.endProcess(firstProgram);
    EXPECT_TRUE(dos.openHandles(firstProgram).empty());
    EXPECT_EQ(dos.speech.openCount(), 0);
    ASSERT_FALSE(dos.speech.events().empty());
    EXPECT_EQ(dos.speech.events().back().kind, SpeechDevice::EventKind::close);
    EXPECT_EQ(dos.speech.events().back().psp, firstProgram);

    // a new program at the same segment starts with a fresh table
    dos.createProcess(firstProgram);
    char buffer[2];
    EXPECT_EQ(dos.read(5, buffer, 1).ax, dosInvalidHandle);
}

TEST_F(DosKernelTest, StandardHandlesAreOpenOnTheDevices) {
    EXPECT_EQ(writeText(1, "out "), 4);
    EXPECT_EQ(writeText(2, "err"), 3);
    EXPECT_EQ(dos.console, "out err");
    EXPECT_EQ(writeText(3, "aux"), 3);
    EXPECT_EQ(dos.serialOutput[0], "aux");
    EXPECT_EQ(writeText(4, "prn"), 3);
    EXPECT_EQ(dos.printerOutput[0], "prn");
    EXPECT_TRUE(dos.openHandles(0).empty());  // 0-4 are not the program's own

    // a closed standard handle is the lowest free number
    ASSERT_FALSE(dos.close(3).carry);
    putFile("A.TXT", "a");
    EXPECT_EQ(openOk("A.TXT", dosAccessRead), 3);
}

}  // namespace
}  // namespace vpc::testing
