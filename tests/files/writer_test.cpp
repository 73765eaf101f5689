// The write key: the text rows appended byte for byte, the file created when missing,
// never rewritten, and every failure ending with its text and nothing open.
#include <gtest/gtest.h>

#include <string>

#include "files_machine.h"

namespace files {
namespace {

// Each test lays out the menu's text rows and the WRITE field at the start of a session, types
// Alt-W, and looks at the status text, the beeps and the open handles while the session still
// runs; the file is then compared on the host after it has ended. Most tests go through writeRows,
// whose last argument can arm a DOS failure just before the key. Two tables drive the
// parameterized tests, one of rows and the bytes they add, the other of failing DOS calls.
// `before` is the content an append must keep in front of the new text.
const std::string before = "OLD\r\n";

class Writer : public FilesMachine {
  protected:
    void SetUp() override { install(); }

    // The three text rows as on screen (blank-padded), the WRITE field set, then Alt-W.
    void writeRows(const std::string& name, const std::string (&rows)[3],
                   const std::function<void()>& check, const std::function<void()>& inject = [] {}) {
        session(
            [&] {
                for (uint8_t row = 0; row < 3; ++row) {
                    // Blank the full 80 columns first: the text covers only its own length, and
                    // whatever stood after it in the row would otherwise count as text to write.
                    putMenuText(static_cast<uint8_t>(row + 1), 0, std::string(80, ' '));
                    putMenuText(static_cast<uint8_t>(row + 1), 0, rows[row]);
                }
                putWriteField(name);
                // Armed last, with the fields already filled, so that the failure meets a DOS call
                // of the write key and not one made earlier.
                inject();
                // The result is dropped on purpose: asking starts the count afresh, so the check
                // sees only the beeps that Alt-W causes.
                beepsSinceLastCheck();
            },
            {{{keys::altW}, check}});
    }
};

struct OutputCase {
    const char* name;
    std::string rows[3];
    // The bytes the write must add, with the CR LF after each row written; also the whole content
    // when the file is created.
    std::string appended;
};

class WriterOutput : public Writer, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(WriterOutput, AppendsTheRowsToTheExistingFile) {
    const OutputCase& c = GetParam();
    putHostFile("NOTES.TXT", before);
    writeRows("NOTES.TXT", c.rows, [this] {
        expectStatus(cleared);
        EXPECT_EQ(beepsSinceLastCheck(), 0);
        expectNothingOpen();
    });
    EXPECT_EQ(hostFile("NOTES.TXT"), before + c.appended);
}

// The all-blank case must leave a file too, an empty one: the file is created even when there is
// no text to put in it.
TEST_P(WriterOutput, CreatesAMissingFileWithTheRows) {
    const OutputCase& c = GetParam();
    writeRows("NEW.TXT", c.rows, [this] { expectNothingOpen(); });
    ASSERT_TRUE(hostFileExists("NEW.TXT"));
    EXPECT_EQ(hostFile("NEW.TXT"), c.appended);
}

// 1 + 78 + 1 = 80 characters, with different ends: losing column 0 or column 79 shows in the
// comparison.
const std::string eighty = "x" + std::string(78, '-') + "y";

// The last row with text decides how many rows are written. For {"", "x", ""} that is the second:
// the first gives a bare CR LF, the second "x" CR LF, the third nothing. Control characters in the
// cells are no line ends, so a row holding 0Dh 0Ah is followed by a CR LF of its own.
INSTANTIATE_TEST_SUITE_P(
    Files, WriterOutput,
    ::testing::Values(
        OutputCase{"AllBlankWritesNothing", {"", "", ""}, ""},
        OutputCase{"OneRowWithTheTwoAfterItDropped", {"abc", "", ""}, "abc\r\n"},
        OutputCase{"ALeadingEmptyRowIsWritten", {"", "x", ""}, "\r\nx\r\n"},
        OutputCase{"AnEmptyRowBetweenTextIsWritten", {"a", "", "c"}, "a\r\n\r\nc\r\n"},
        OutputCase{"TwoLeadingEmptyRows", {"", "", "z"}, "\r\n\r\nz\r\n"},
        OutputCase{"LeadingBlanksStayTrailingOnesGo", {"  ab  c   ", "q", ""}, "  ab  c\r\nq\r\n"},
        OutputCase{"ARowToColumn79HasEightyCharacters", {eighty, "", ""}, eighty + "\r\n"},
        OutputCase{"ControlCharactersAreText", {"a\x01", "\x0D\x0A", "\xCD"}, "a\x01\r\n\x0D\x0A\r\n\xCD\r\n"}),
    [](const ::testing::TestParamInfo<OutputCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Writer, AFieldStartingWithABlankIsRefusedEvenWithANameAfterIt) {
    writeRows(" NEW.TXT", {"abc", "", ""}, [this] {
        expectStatus("No such file");
        EXPECT_EQ(beepsSinceLastCheck(), 1);
        expectNothingOpen();
    });
    EXPECT_FALSE(hostFileExists("NEW.TXT"));
}

TEST_F(Writer, AWriteClosesAHalfReadFileSoTheNextReadStartsOver) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    session(
        [this] {
            putReadField("A.TXT");
            putWriteField("OUT.TXT");
            // Each line takes 6 bytes, so 20 bytes hold three lines and the start of the fourth.
            // The section ends at its last LF, after 18 bytes, and the file stays half read until
            // Alt-W. A read that went on from there would show "dddd" in the first row, not
            // "aaaa".
            residentState.sectionSize = 20;
        },
        {{{keys::altR, keys::altW},
          [this] {
              EXPECT_EQ(residentState.fileFlags, 0);
              expectNothingOpen();
          }},
         {{keys::altR}, [this] { expectMenuRow(1, "aaaa"); }}});
    EXPECT_EQ(hostFile("OUT.TXT"), "aaaa\r\nbbbb\r\ncccc\r\n");
}

struct FailureCase {
    const char* name;
    bool fileExists;
    // Number of the int 21h function whose next call fails with `code`: 3Ch create, 3Dh open, 3Eh
    // close, 40h write, 42h move the file pointer.
    uint16_t function;
    uint16_t code;
    std::string text;
    std::string fileAfter;  // of a file that held `before`
};

class WriteFailure : public Writer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailure, ShowsTheCodesTextAndLeavesNothingOpen) {
    const FailureCase& c = GetParam();
    if (c.fileExists) putHostFile("NOTES.TXT", before);
    writeRows(
        "NOTES.TXT", {"abc", "", ""},
        [this, c] {
            expectStatus(c.text);
            EXPECT_EQ(beepsSinceLastCheck(), 1);
            expectNothingOpen();
        },
        [this, c] { machine.dos.failNext(c.function, c.code); });
    if (c.fileExists) EXPECT_EQ(hostFile("NOTES.TXT"), c.fileAfter);
    else EXPECT_FALSE(hostFileExists("NOTES.TXT"));
}

// From code 6 on, the general text ends in 'A' plus the code less 6: 12 gives 'G', and 83 gives 65
// + 77 = 142, the character 8Eh.
INSTANTIATE_TEST_SUITE_P(
    Files, WriteFailure,
    ::testing::Values(FailureCase{"OpenPathNotFound", true, 0x3D, 3, "No such path", before},
                      FailureCase{"OpenNoHandle", true, 0x3D, 4, "No handle   ", before},
                      FailureCase{"OpenAccessDenied", true, 0x3D, 5, "Access lock ", before},
                      FailureCase{"OpenOtherCode", true, 0x3D, 12, "Gen.error G ", before},
                      FailureCase{"CreateFails", false, 0x3C, 5, "Access lock ", ""},
                      FailureCase{"WriteFails", true, 0x40, 6, "Gen.error A ", before},
                      // Without the file's end the write would land on its first bytes.
                      FailureCase{"MoveToTheEndFails", true, 0x42, 6, "Gen.error A ", before},
                      // Closing writes DOS's buffers out: a disk that fails then (its critical
                      // error answered Fail) must not pass for a write that worked.
                      FailureCase{"CloseFails", true, 0x3E, 83, "Gen.error \x8E ", before + "abc\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return std::string(caseInfo.param.name); });

// DOS reports a full disk as a successful call that wrote fewer bytes than asked, so the count has
// to be compared. Here the write takes 2 bytes of "abcdef" CR LF, and "ab" stays in the file.
TEST_F(Writer, AShortWriteIsDiskFullAndKeepsWhatWasWritten) {
    putHostFile("NOTES.TXT", before);
    writeRows(
        "NOTES.TXT", {"abcdef", "", ""},
        [this] {
            expectStatus("Disk full! \xCD");
            expectNothingOpen();
        },
        [this] { machine.dos.shortenNext(0x40, 2); });
    EXPECT_EQ(hostFile("NOTES.TXT"), before + "ab");
}

TEST_F(Writer, AReadOnlyFileIsAccessLockAndUnchanged) {
    putHostFile("RO.TXT", before);
    // No failure is injected here: the refusal comes from the host file's own permissions.
    std::filesystem::permissions(drive / "RO.TXT", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read);
    writeRows("RO.TXT", {"abc", "", ""}, [this] {
        expectStatus("Access lock ");
        expectNothingOpen();
    });
    EXPECT_EQ(hostFile("RO.TXT"), before);
}

TEST_F(Writer, ACriticalErrorFailsTheWriteInsteadOfEndingTheForegroundProgram) {
    const auto otherDrive = drive / "d";
    std::filesystem::create_directories(otherDrive);
    machine.dos.mount('D', otherDrive);
    // DOS answers a failed critical error with code 83, hence the same text as for the failing
    // close.
    machine.dos.raiseCriticalErrors('D');
    writeRows("D:NOTES.TXT", {"abc", "", ""}, [this] {
        expectStatus("Gen.error \x8E ");
        expectNothingOpen();
    });
}

}  // namespace
}  // namespace files
