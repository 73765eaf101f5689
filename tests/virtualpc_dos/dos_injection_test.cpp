// Error injection and critical errors: how a test makes DOS fail, and what the call
// reports for each answer of the critical-error handler.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

// Failures are provoked in two ways and then checked for both the reported code and the absence of
// side effects. The first tests arm a single failure or short transfer by DOS function number,
// which the next call of that function uses up. The CriticalErrors fixture instead makes a whole
// drive fail and scripts the handler's answers, recording the drive and error code it was called
// with. Handles needed for reads, writes and closes are opened before the drive starts failing,
// because an open would fail too.
TEST_F(DosKernelTest, FailNextFailsOnlyTheNextCallOfThatFunctionAndDoesNothing) {
    putFile("A.TXT", "abc");
    dos.failNext(0x3D, dosAccessDenied);
    EXPECT_EQ(dos.open("A.TXT", dosAccessRead).ax, dosAccessDenied);
    const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);

    char buffer[4];
    dos.failNext(0x3F, 30);
    const DosResult read = dos.read(handle, buffer, 4);
    EXPECT_TRUE(read.carry);
    EXPECT_EQ(read.ax, 30);
    // Seeking by 0 from the current position reports the pointer without moving it, so 0 proves
    // that the failed read consumed nothing.
    EXPECT_EQ(dos.seek(handle, dosSeekFromCurrent, 0).ax, 0);  // the pointer did not move

    dos.failNext(0x40, 29);
    EXPECT_EQ(dos.write(handle, "xyz", 3).ax, 29);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abc");

    dos.failNext(0x3E, dosInvalidHandle);
    EXPECT_EQ(dos.close(handle).ax, dosInvalidHandle);
    // An injected close failure leaves the handle in the table, unlike a close that fails through
    // a critical error, which frees it.
    EXPECT_EQ(dos.openHandles(0), std::vector<uint16_t>{handle});  // still open
    EXPECT_FALSE(dos.close(handle).carry);

    dos.failNext(0x3C, 3);
    EXPECT_EQ(dos.create("NEW.TXT", 0).ax, 3);
    // The failure has to come before the host folder is touched, or an empty file would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(onDisk("NEW.TXT")));

    dos.failNext(0x47, 15);
    char path[64];
    EXPECT_EQ(dos.currentDirectory(0, path).ax, 15);
    EXPECT_FALSE(dos.currentDirectory(0, path).carry);
}

TEST_F(DosKernelTest, FailNextOnIoctlWriteAndSeek) {
    const uint16_t speech = openOk("ST", dosAccessWrite);
    // For IOCTL the number holds the subfunction in its low byte, so 0x4403 is function 44h,
    // subfunction 03h.
    dos.failNext(0x4403, 0x1F);
    EXPECT_EQ(dos.ioctlWrite(speech, "a", 1).ax, 0x1F);
    EXPECT_FALSE(dos.ioctlWrite(speech, "b", 1).carry);
    // Only "b" is recorded, as the failed call never reached the device.
    EXPECT_EQ(dos.speech.ioctlStrings(), std::vector<std::string>{"b"});

    dos.failNext(0x42, 6);
    EXPECT_EQ(dos.seek(speech, dosSeekFromStart, 0).ax, 6);
}

TEST_F(DosKernelTest, ShortenNextCutsOneTransfer) {
    putFile("A.TXT", "0123456789");
    const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);
    char buffer[10];
    dos.shortenNext(0x3F, 3);
    EXPECT_EQ(dos.read(handle, buffer, 10).ax, 3);
    // The pointer advanced by the 3 bytes really read, so the other 7 of the 10 follow.
    EXPECT_EQ(dos.read(handle, buffer, 10).ax, 7);

    // Armed before the seek on purpose: a seek is another function and does not use it up.
    dos.shortenNext(0x40, 2);
    dos.seek(handle, dosSeekFromStart, 0);
    const DosResult write = dos.write(handle, "abcd", 4);
    EXPECT_FALSE(write.carry);
    EXPECT_EQ(write.ax, 2);
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "ab23456789");

    const uint16_t speech = openOk("ST", dosAccessWrite);
    dos.shortenNext(0x40, 1);
    EXPECT_EQ(writeText(speech, "hello"), 1);
    EXPECT_EQ(dos.speech.written(), "h");
}

// Tests fill answers before the call that fails and look at calls afterwards. Without answers the
// handler says 3, fail.
class CriticalErrors : public DosKernelTest {
  protected:
    void SetUp() override {
        putFile("A.TXT", "abc");
        dos.criticalErrorHandler = [this](uint8_t driveNumber, uint8_t errorCode) {
            calls.push_back({driveNumber, errorCode});
            const uint8_t answer = answers.empty() ? uint8_t{3} : answers.front();
            // The last answer is kept, so {1, 1, 3} retries twice and then fails, while {1}
            // retries for ever.
            if (!answers.empty() && answers.size() > 1) answers.erase(answers.begin());
            return answer;
        };
    }

    struct Call {
        uint8_t drive, errorCode;
    };
    std::vector<Call> calls;
    std::vector<uint8_t> answers;  // the last one repeats
};

TEST_F(CriticalErrors, FailAndIgnoreFailTheCallWithCode83) {
    for (uint8_t answer : {uint8_t{3}, uint8_t{0}}) {
        SCOPED_TRACE(int(answer));
        answers = {answer};
        calls.clear();
        const uint16_t handle = openOk("A.TXT", dosAccessReadWrite);
        dos.raiseCriticalErrors('C');
        char buffer[4];
        EXPECT_EQ(dos.open("A.TXT", dosAccessRead).ax, 83);
        EXPECT_EQ(dos.create("NEW.TXT", 0).ax, 83);
        EXPECT_EQ(dos.read(handle, buffer, 4).ax, 83);
        EXPECT_EQ(dos.write(handle, "x", 1).ax, 83);
        EXPECT_EQ(dos.close(handle).ax, 83);
        // One handler call per failing DOS call: neither fail nor ignore leads to another attempt.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].drive, 2);      // C
        EXPECT_EQ(calls[0].errorCode, 2);  // drive not ready
        EXPECT_TRUE(dos.openHandles(0).empty());  // a failed close still frees the handle
        EXPECT_FALSE(std::filesystem::exists(onDisk("NEW.TXT")));
        EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abc");
        // The drive must work again before the next round opens A.TXT.
        dos.raiseCriticalErrors('C', false);
    }
}

TEST_F(CriticalErrors, DevicesAndOtherDrivesAreNotAffected) {
    TempFolder other;
    dos.mount('D', other.path());
    writeHostFile(other.path() / "B.TXT", "b");
    dos.raiseCriticalErrors('C');
    const uint16_t speech = openOk("ST", dosAccessWrite);
    EXPECT_EQ(writeText(speech, "x"), 1);
    EXPECT_FALSE(dos.close(speech).carry);
    const uint16_t onD = openOk("D:\\B.TXT", dosAccessRead);
    EXPECT_EQ(readAll(onD), "b");
    // Checked before the last open, which does call the handler.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dos.open("C:\\SUB\\NUL", dosAccessRead).ax, 83);  // the path is on the disk
}

TEST_F(CriticalErrors, RetryTriesAgainAndNeverHangs) {
    dos.raiseCriticalErrors('C');
    answers = {1, 1, 3};
    EXPECT_EQ(dos.open("A.TXT", dosAccessRead).ax, 83);
    EXPECT_EQ(calls.size(), 3u);

    answers = {1};
    calls.clear();
    EXPECT_THROW(dos.open("A.TXT", dosAccessRead), DosFault);
    // The first attempt plus the permitted retries; after that the kernel throws instead of
    // looping.
    EXPECT_EQ(calls.size(), 1u + DosKernel::retriesBeforeFault);
}

TEST_F(CriticalErrors, AbortEndsTheProgram) {
    // A local type, so the exception can only have come from the abort callback below.
    struct ProgramEnded {};
    int aborts = 0;
    dos.abortProgram = [&aborts] {
        ++aborts;
        throw ProgramEnded{};
    };
    dos.raiseCriticalErrors('C');
    answers = {2};
    EXPECT_THROW(dos.open("A.TXT", dosAccessRead), ProgramEnded);
    EXPECT_EQ(aborts, 1);
    EXPECT_TRUE(dos.openHandles(0).empty());

    dos.abortProgram = nullptr;
    try {
        dos.open("A.TXT", dosAccessRead);
        FAIL() << "abort without a machine went on";
    } catch (const std::runtime_error& fault) {
        EXPECT_STREQ(fault.what(), "critical error aborted");
    }
}

}  // namespace
}  // namespace vpc::testing
