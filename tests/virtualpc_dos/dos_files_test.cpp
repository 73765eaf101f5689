// Reading, writing and moving the file pointer as DOS does: short reads at the end, the
// 0-byte write that sets the size, append by seek to the end, short writes on a full disk.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

// A host file is put on the temporary drive, opened or created through the DOS kernel, then read,
// written or cut at the file pointer. The pointer belongs to the handle and carries over from call
// to call, so the order of calls within a test matters. Results come back as a carry flag with AX
// holding a count or an error code, and a short transfer leaves carry clear. Most host files are
// compared while the handle is still open, so writes have to reach the host without waiting for a
// close.
TEST_F(DosKernelTest, ReadGivesFewerBytesAtTheEndThenNone) {
    putFile("A.TXT", "0123456789");
    const uint16_t handle = openOk("A.TXT", dosAccessRead);
    char buffer[8];
    EXPECT_EQ(dos.read(handle, buffer, 8).ax, 8);
    const DosResult tail = dos.read(handle, buffer, 8);
    EXPECT_FALSE(tail.carry);
    ASSERT_EQ(tail.ax, 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(dos.read(handle, buffer, 8).ax, 0);
}

TEST_F(DosKernelTest, AppendBySeekToTheEnd) {
    putFile("LOG.TXT", "one\r\n");
    const uint16_t handle = openOk("LOG.TXT", dosAccessWrite);
    // A seek of 0 from the end both finds the size and places the pointer for appending: "one\r\n"
    // is 5 bytes, so AX is 5 and DX is 0.
    const DosResult end = dos.seek(handle, dosSeekFromEnd, 0);
    EXPECT_FALSE(end.carry);
    EXPECT_EQ(end.ax, 5);
    EXPECT_EQ(end.dx, 0);
    EXPECT_EQ(writeText(handle, "two\r\n"), 5);
    ASSERT_FALSE(dos.close(handle).carry);
    EXPECT_EQ(readHostFile(onDisk("LOG.TXT")), "one\r\ntwo\r\n");
}

TEST_F(DosKernelTest, SeekTakesSignedOffsetsFromThePointerAndTheEnd) {
    putFile("A.TXT", "0123456789");
    const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);
    // The moves run in order on one handle, so those from the current position build on the row
    // before: 4, then 4+3=7, then 7-5=2. From the end of 10 bytes, -1 gives 9 and +6 gives 16,
    // past the end but still allowed.
    const struct {
        uint8_t origin;
        int32_t offset;
        uint32_t expected;
    } moves[] = {
        {dosSeekFromStart, 4, 4},  {dosSeekFromCurrent, 3, 7}, {dosSeekFromCurrent, -5, 2},
        {dosSeekFromEnd, -1, 9},   {dosSeekFromEnd, 6, 16},     {dosSeekFromStart, 0x12345, 0x12345},
    };
    for (const auto& move : moves) {
        const DosResult result = dos.seek(handle, move.origin, static_cast<uint32_t>(move.offset));
        EXPECT_FALSE(result.carry);
        // The position is 32 bits wide, high word in DX: 0x12345 comes back as DX 1 and AX 0x2345.
        EXPECT_EQ((uint32_t{result.dx} << 16) | result.ax, move.expected)
            << "origin " << int(move.origin) << " offset " << move.offset;
    }
    const DosResult badOrigin = dos.seek(handle, 3, 0);
    EXPECT_TRUE(badOrigin.carry);
    EXPECT_EQ(badOrigin.ax, 1);

    dos.seek(handle, dosSeekFromEnd, static_cast<uint32_t>(-2));
    char buffer[4];
    ASSERT_EQ(dos.read(handle, buffer, 4).ax, 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
}

TEST_F(DosKernelTest, PointerBeforeTheStartMovesNothing) {
    putFile("A.TXT", "abc");
    const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);
    // 3-10 lies before the start, yet the seek itself succeeds; only the transfers after it come
    // to 0 bytes.
    EXPECT_FALSE(dos.seek(handle, dosSeekFromEnd, static_cast<uint32_t>(-10)).carry);
    char buffer[4];
    EXPECT_EQ(dos.read(handle, buffer, 4).ax, 0);
    EXPECT_EQ(dos.write(handle, "x", 1).ax, 0);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abc");
}

TEST_F(DosKernelTest, WriteOfZeroBytesSetsTheSizeToThePointer) {
    putFile("A.TXT", "0123456789");
    const uint16_t handle = openOk("A.TXT", dosAccessWrite);
    dos.seek(handle, dosSeekFromStart, 4);
    const DosResult cut = dos.write(handle, "", 0);
    EXPECT_FALSE(cut.carry);
    EXPECT_EQ(cut.ax, 0);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "0123");

    // The file is now 4 bytes long, so a pointer at 6 makes the empty write grow it by two zero
    // bytes.
    dos.seek(handle, dosSeekFromStart, 6);
    dos.write(handle, "", 0);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), std::string("0123\0\0", 6));
}

TEST_F(DosKernelTest, WriteExtendsAndOverwritesAtThePointer) {
    putFile("A.TXT", "abcdef");
    const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);
    // From offset 4 of 6, X and Y replace "ef" and Z adds a seventh byte.
    dos.seek(handle, dosSeekFromStart, 4);
    EXPECT_EQ(writeText(handle, "XYZ"), 3);
    EXPECT_EQ(dos.seek(handle, dosSeekFromCurrent, 0).ax, 7);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abcdXYZ");
}

TEST_F(DosKernelTest, CreateEmptiesAnExistingFileAndAttributeOneMakesItReadOnly) {
    putFile("OLD.TXT", "old contents");
    const uint16_t old = createOk("OLD.TXT");
    EXPECT_EQ(readHostFile(onDisk("OLD.TXT")), "");
    EXPECT_EQ(writeText(old, "new"), 3);  // a created file is open for writing

    // Attribute 1 does not bind the handle that create returns; it takes effect for later opens
    // and creates.
    const uint16_t locked = createOk("LOCKED.TXT", 1);
    EXPECT_EQ(writeText(locked, "mine"), 4);
    dos.close(locked);
    EXPECT_EQ(readHostFile(onDisk("LOCKED.TXT")), "mine");
    EXPECT_EQ(dos.open("LOCKED.TXT", dosAccessWrite).ax, dosAccessDenied);
    EXPECT_EQ(dos.create("LOCKED.TXT", 0).ax, dosAccessDenied);
}

TEST_F(DosKernelTest, FullDiskGivesAShortWriteWithoutCarry) {
    putFile("A.TXT", "0123456789");
    dos.setFreeSpace('C', 4);
    const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);

    // rewriting bytes already there needs no space
    EXPECT_EQ(writeText(handle, "abcdefgh"), 8);
    // from offset 8: 2 bytes in place, then the 4 free ones
    const DosResult shortWrite = dos.write(handle, "ABCDEFGHIJ", 10);
    EXPECT_FALSE(shortWrite.carry);
    EXPECT_EQ(shortWrite.ax, 6);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abcdefghABCDEF");
    EXPECT_EQ(dos.write(handle, "more", 4).ax, 0);

    // cutting the file gives its space back
    dos.seek(handle, dosSeekFromStart, 10);
    // Cutting 14 bytes to 10 frees 4, so only 4 of the next 6 bytes fit.
    dos.write(handle, "", 0);
    dos.seek(handle, dosSeekFromEnd, 0);
    EXPECT_EQ(writeText(handle, "123456"), 4);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abcdefghAB1234");
}

}  // namespace
}  // namespace vpc::testing
