// The error codes of create and open as DOS raises them.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

// Chooses which kernel call a table row is run through, so both calls can share one table.
enum class Call { open, create };

struct ErrorCase {
    // This text also becomes the test's name through caseName, so it must stay unique once spaces
    // and punctuation have turned into underscores; gtest rejects duplicate parameter names.
    const char* what;
    Call call;
    const char* name;
    // Holds the access code for an open and the file attribute for a create, so 0x10 in the NEWDIR
    // row is the directory attribute and 0x47 is access code 7 with sharing bits above it.
    uint16_t accessOrAttribute;
    uint16_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ErrorCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.what << " (" << c.name << ")"; }

// C:\README.TXT, C:\LOCKED.TXT (read-only), C:\SUB\INNER.TXT
const ErrorCase errorCases[] = {
    {"missing file", Call::open, "NOSUCH.TXT", 0, dosFileNotFound},
    {"missing directory", Call::open, "NOSUCH\\README.TXT", 0, dosPathNotFound},
    {"missing directory on create", Call::create, "NOSUCH\\NEW.TXT", 0, dosPathNotFound},
    {"file used as a directory", Call::open, "README.TXT\\X", 0, dosPathNotFound},
    {"drive not mounted", Call::open, "D:README.TXT", 0, dosPathNotFound},
    {"create on a drive not mounted", Call::create, "Q:\\NEW.TXT", 0, dosPathNotFound},
    {"not a drive letter", Call::open, "1:README.TXT", 0, dosPathNotFound},
    {"parent of the root", Call::open, "\\..\\README.TXT", 0, dosPathNotFound},
    {"empty component", Call::open, "SUB\\\\INNER.TXT", 0, dosPathNotFound},
    {"path without a file", Call::open, "SUB\\", 0, dosPathNotFound},
    {"empty name", Call::open, "", 0, dosFileNotFound},
    {"open a directory", Call::open, "SUB", 0, dosAccessDenied},
    {"open the current directory", Call::open, ".", 0, dosAccessDenied},
    {"create over a directory", Call::create, "C:\\SUB", 0, dosAccessDenied},
    {"write a read-only file", Call::open, "LOCKED.TXT", dosAccessWrite, dosAccessDenied},
    {"update a read-only file", Call::open, "LOCKED.TXT", dosAccessReadWrite, dosAccessDenied},
    {"create over a read-only file", Call::create, "LOCKED.TXT", 0, dosAccessDenied},
    {"create a directory entry", Call::create, "NEWDIR", 0x10, dosAccessDenied},
    {"access code 3", Call::open, "README.TXT", 3, 12},
    {"access code 7 with sharing bits", Call::open, "README.TXT", 0x47, 12},
    {"wildcard in the file", Call::open, "READ*.TXT", 0, dosFileNotFound},
    {"wildcard in a directory", Call::open, "SU?\\INNER.TXT", 0, dosPathNotFound},
    {"plus sign", Call::create, "A+B.TXT", 0, dosFileNotFound},
    {"bar in a directory", Call::create, "BAD|DIR\\FILE", 0, dosPathNotFound},
    {"control character", Call::open, "CTRL\x01.TXT", 0, dosFileNotFound},
    {"quote", Call::create, "\"Q\".TXT", 0, dosFileNotFound},
    {"second dot", Call::open, "A.B.C", 0, dosFileNotFound},
    {"empty base name", Call::open, ".TXT", 0, dosFileNotFound},
};

// The parameter interface is mixed in separately because the base is the kernel fixture and not
// TestWithParam.
class DosErrors : public DosKernelTest, public ::testing::WithParamInterface<ErrorCase> {
  protected:
    // Order matters here: LOCKED.TXT gets its text before it is made read-only, and SUB exists
    // before a file is put inside it. The table's rows rely on these names.
    void SetUp() override {
        putFile("README.TXT", "hello\r\n");
        putFile("LOCKED.TXT", "keep\r\n");
        makeReadOnly(onDisk("LOCKED.TXT"));
        std::filesystem::create_directory(onDisk("SUB"));
        putFile("SUB/INNER.TXT", "inner\r\n");
    }
};

TEST_P(DosErrors, RefusesWithTheCodeDosGivesAndOpensNothing) {
    const ErrorCase& c = GetParam();
    // open takes its access code as a byte, so the shared 16-bit field is narrowed for it; create
    // gets the full value.
    const DosResult result =
        c.call == Call::open ? dos.open(c.name, static_cast<uint8_t>(c.accessOrAttribute))
                             : dos.create(c.name, c.accessOrAttribute);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, c.expected);
    // A refused call must not leave a handle behind.
    EXPECT_TRUE(dos.openHandles(0).empty());
    // An unchanged file shows that a create was refused before it could truncate anything.
    EXPECT_EQ(readHostFile(onDisk("LOCKED.TXT")), "keep\r\n");
    EXPECT_EQ(readHostFile(onDisk("README.TXT")), "hello\r\n");
    EXPECT_FALSE(std::filesystem::exists(onDisk("NEWDIR")));
}

// GoogleTest allows only letters, digits and underscores in these names, so "access code 3"
// becomes "access_code_3".
std::string caseName(const ::testing::TestParamInfo<ErrorCase>& caseInfo) {
    std::string name;
    for (const char* p = caseInfo.param.what; *p; ++p) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, DosErrors, ::testing::ValuesIn(errorCases), caseName);

// The counterpart to the two LOCKED.TXT open rows in the table: the attribute blocks writing and
// updating, not reading.
TEST_F(DosKernelTest, ReadOnlyFileStillOpensForReading) {
    putFile("LOCKED.TXT", "keep");
    makeReadOnly(onDisk("LOCKED.TXT"));
    const uint16_t handle = openOk("LOCKED.TXT", dosAccessRead);
    EXPECT_EQ(readAll(handle), "keep");
}

TEST_F(DosKernelTest, HandlesRunOutAtTwentyWithCodeFour) {
    putFile("A.TXT", "a");
    // Numbers 0 to 4 are already taken when a process starts, so the first open gives 5 and
    // fifteen opens reach 19. The handles are left open on purpose, to fill the table for the
    // calls that follow.
    for (uint16_t expected = 5; expected < DosKernel::handlesPerProcess; ++expected) {
        EXPECT_EQ(openOk("A.TXT", dosAccessRead), expected);
    }
    const DosResult full = dos.open("A.TXT", dosAccessRead);
    EXPECT_TRUE(full.carry);
    EXPECT_EQ(full.ax, dosNoHandleLeft);
    // The handle check has to come before the host file is made, or the failed create would leave
    // an empty B.TXT behind.
    const DosResult createFull = dos.create("B.TXT", 0);
    EXPECT_EQ(createFull.ax, dosNoHandleLeft);
    EXPECT_FALSE(std::filesystem::exists(onDisk("B.TXT")));

    // the lowest free number comes back first
    ASSERT_FALSE(dos.close(9).carry);
    // Closing 9 before 7 tells the two orders apart: reuse in order of closing would hand out 9
    // first, while lowest-first gives 7 and then 9.
    ASSERT_FALSE(dos.close(7).carry);
    EXPECT_EQ(openOk("A.TXT", dosAccessRead), 7);
    EXPECT_EQ(openOk("A.TXT", dosAccessRead), 9);
}

TEST_F(DosKernelTest, HandleNotOpenGivesCodeSixEverywhere) {
    char buffer[4];
    // These are the first number not in use, the last slot of the table, the first number past it,
    // and the largest 16-bit value, so both an empty slot and an index out of range must give the
    // same code.
    for (uint16_t handle : {uint16_t{5}, uint16_t{19}, uint16_t{20}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(dos.close(handle).ax, dosInvalidHandle);
        EXPECT_EQ(dos.read(handle, buffer, 4).ax, dosInvalidHandle);
        EXPECT_EQ(dos.write(handle, "x", 1).ax, dosInvalidHandle);
        EXPECT_EQ(dos.seek(handle, dosSeekFromStart, 0).ax, dosInvalidHandle);
        EXPECT_EQ(dos.ioctlWrite(handle, "x", 1).ax, dosInvalidHandle);
        EXPECT_TRUE(dos.close(handle).carry);
    }
    putFile("A.TXT", "a");
    const uint16_t handle = openOk("A.TXT", dosAccessRead);
    ASSERT_FALSE(dos.close(handle).carry);
    EXPECT_EQ(dos.close(handle).ax, dosInvalidHandle);  // closed twice
}

TEST_F(DosKernelTest, AccessModeIsCheckedOnReadAndWrite) {
    putFile("A.TXT", "abc");
    char buffer[4];
    const uint16_t writeOnly = openOk("A.TXT", dosAccessWrite);
    const DosResult read = dos.read(writeOnly, buffer, 3);
    EXPECT_TRUE(read.carry);
    EXPECT_EQ(read.ax, dosAccessDenied);
    // The file is opened a second time while the write-only handle is still open, so the access
    // mode must belong to the handle and not to the file.
    const uint16_t readOnly = openOk("A.TXT", dosAccessRead);
    const DosResult write = dos.write(readOnly, "xyz", 3);
    EXPECT_TRUE(write.carry);
    EXPECT_EQ(write.ax, dosAccessDenied);
    // The refused write must not have reached the disk.
    EXPECT_EQ(readHostFile(onDisk("A.TXT")), "abc");
}

}  // namespace
}  // namespace vpc::testing
