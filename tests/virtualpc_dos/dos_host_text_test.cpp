// Files as a Linux host keeps them: UTF-8 text read as code page 437 and written back as
// UTF-8 with LF, files that are no regular files or too large for DOS refused at once,
// and writes that only ever append.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

class LinuxText : public DosKernelTest {
  protected:
    LinuxText() { dos.setTextStyle(TextStyle::linuxText); }

    std::string readCount(uint16_t handle, uint16_t count) {
        std::string buffer(count, '\0');
        const DosResult got = dos.read(handle, buffer.data(), count);
        EXPECT_FALSE(got.carry);
        buffer.resize(got.carry ? 0 : got.ax);
        return buffer;
    }
};

struct ReadCase {
    const char* name;
    std::string file;
    std::string read;  // as DOS sees it
};

class LinuxTextRead : public LinuxText, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LinuxTextRead, ReadsAsCodePage437) {
    putFile("T.TXT", GetParam().file);
    EXPECT_EQ(readAll(openOk("T.TXT", dosAccessRead)), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LinuxTextRead,
    ::testing::Values(
        ReadCase{"Utf8IsDecoded", "Gr\xc3\xbc\xc3\x9f" "e\n\xe2\x95\x90\n", "Gr\x81\xe1" "e\n\xcd\n"},
        ReadCase{"CharactersWithoutAByteAreTheStandIn", "\xe4\xb8\xad\xe6\x96\x87 ok\n", "?? ok\n"},
        ReadCase{"AByteOrderMarkIsNoText", "\xef\xbb\xbf" "abc", "abc"},
        ReadCase{"AnyOtherFileIsItsBytes", "\x82\x85\x81\r\n\xc3", "\x82\x85\x81\r\n\xc3"},
        ReadCase{"OverlongFormsAreNoUtf8", "\xc0\xaf\xc3\xa9", "\xc0\xaf\xc3\xa9"},
        ReadCase{"AsciiIsItself", "plain\r\ntext\n", "plain\r\ntext\n"}),
    [](const ::testing::TestParamInfo<ReadCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Positions count characters: section after section, across the host's read chunks
// and checkpoints, and back to one passed long ago.
TEST_F(LinuxText, PositionsCountCharactersWhereverTheReadStarts) {
    std::string file, seen;
    for (int i = 0; i < 70000; ++i) {
        file += i % 7 == 0 ? "\n" : "\xc3\xa9";  // é, 2 bytes, 82h to DOS
        seen += i % 7 == 0 ? '\n' : '\x82';
    }
    file += "\xe4\xb8\xad" "end";
    seen += "?end";
    putFile("BIG.TXT", file);
    const uint16_t handle = openOk("BIG.TXT", dosAccessRead);
    const DosResult end = dos.seek(handle, dosSeekFromEnd, 0);
    EXPECT_EQ(end.ax | (uint32_t{end.dx} << 16), seen.size());
    for (const uint32_t at : {0u, 4000u, 65535u, 65536u, 69990u, 10u, 70003u}) {
        dos.seek(handle, dosSeekFromStart, at);
        EXPECT_EQ(readCount(handle, 4000), seen.substr(at, 4000)) << "from " << at;
    }
}

TEST_F(LinuxText, WritesAreUtf8WithLfAlone) {
    putFile("OUT.TXT", "old\n");
    const uint16_t handle = openOk("OUT.TXT", dosAccessWrite);
    dos.seek(handle, dosSeekFromEnd, 0);
    EXPECT_EQ(writeText(handle, "\x82\x85\x81\r\n\r\nx\ry\r\n"), 12);
    dos.close(handle);
    EXPECT_EQ(readHostFile(onDisk("OUT.TXT")), "old\n\xc3\xa9\xc3\xa0\xc3\xbc\n\nx\ry\n");
}

TEST_F(DosKernelTest, DosBytesAreKeptAsTheyAreUnlessLinuxTextIsAsked) {
    putFile("T.TXT", "Gr\xc3\xbc\xc3\x9f" "e\n");
    EXPECT_EQ(readAll(openOk("T.TXT", dosAccessRead)), "Gr\xc3\xbc\xc3\x9f" "e\n");
    const uint16_t handle = createOk("OUT.TXT");
    EXPECT_EQ(writeText(handle, "\x82\r\n"), 3);
    dos.close(handle);
    EXPECT_EQ(readHostFile(onDisk("OUT.TXT")), "\x82\r\n");
}

// An open never waits for a FIFO's other end, nor opens a device as a file: both are
// refused as access denied, whatever the access.
TEST_F(DosKernelTest, NoRegularFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(onDisk("PIPE").c_str(), 0600), 0);
    dos.mount('D', "/dev");
    for (const char* name : {"PIPE", "D:\\NULL"}) {
        for (const uint8_t access : {dosAccessRead, dosAccessWrite, dosAccessReadWrite}) {
            const DosResult opened = dos.open(name, access);
            EXPECT_TRUE(opened.carry) << name << " " << int(access);
            EXPECT_EQ(opened.ax, dosAccessDenied) << name << " " << int(access);
        }
        EXPECT_EQ(dos.create(name, 0).ax, dosAccessDenied) << name;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(onDisk("PIPE")));
}

// Sparse files: 2 GiB and 4 GiB + 10 bytes. DOS's offsets cannot name their ends, so
// neither is read, appended to or emptied.
TEST_F(DosKernelTest, AFileTooLargeForDosOffsetsIsRefusedAndLeftAsItWas) {
    for (const uint64_t size : {uint64_t{0x80000000u}, uint64_t{0x10000000Au}}) {
        SCOPED_TRACE(size);
        putFile("HUGE.DAT", "0123456789abcdefghij");
        ASSERT_EQ(::truncate(onDisk("HUGE.DAT").c_str(), static_cast<off_t>(size)), 0);
        for (const uint8_t access : {dosAccessRead, dosAccessWrite}) {
            const DosResult opened = dos.open("HUGE.DAT", access);
            EXPECT_TRUE(opened.carry);
            EXPECT_EQ(opened.ax, dosAccessDenied);
        }
        EXPECT_EQ(dos.create("HUGE.DAT", 0).ax, dosAccessDenied);
        EXPECT_EQ(std::filesystem::file_size(onDisk("HUGE.DAT")), size);
        std::string start(20, '\0');
        const int descriptor = ::open(onDisk("HUGE.DAT").c_str(), O_RDONLY);
        EXPECT_EQ(::pread(descriptor, start.data(), start.size(), 0), 20);
        ::close(descriptor);
        EXPECT_EQ(start, "0123456789abcdefghij");
    }
    std::filesystem::remove(onDisk("HUGE.DAT"));
}

TEST_F(DosKernelTest, AppendOnlyWritesGoToTheEndWhereverThePointerIs) {
    dos.setAppendOnly(true);
    putFile("LOG.TXT", "one\r\n");
    const uint16_t handle = openOk("LOG.TXT", dosAccessReadWrite);
    dos.seek(handle, dosSeekFromStart, 1);
    EXPECT_EQ(writeText(handle, "two\r\n"), 5);
    dos.close(handle);
    EXPECT_EQ(readHostFile(onDisk("LOG.TXT")), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace vpc::testing
