// The read and close keys: sections cut after their last line end, the name-change rule,
// end of file, the close key, and every failure ending with its text and nothing open.
#include <gtest/gtest.h>

#include <string>

#include "files_machine.h"
#include "output/close_files.h"
#include "output/file_reader.h"

namespace files {
namespace {

using support::keys::esc;
using support::keys::pageDown;

// The checks run while the menu waits for a key, so they can compare the resident state and
// TextBuffer directly with what the screen shows. A check often also sets up the next step, by
// changing the READ field or arranging a DOS failure before the next key is typed.
class Reader : public FilesMachine {
  protected:
    void SetUp() override { install(); }

    // The READ field set to `name` and sections of `size` bytes, as the menu opens.
    std::function<void()> reading(const std::string& name, uint16_t size = 20) {
        // The name and size are captured by value because the function runs later, once the pop-up
        // has opened and the arguments of this call are gone.
        return [this, name, size] {
            putReadField(name);
            residentState.sectionSize = size;
        };
    }
    // The length comes from textLength and not from a terminating zero, so a wrong length shows up
    // as missing or surplus characters.
    std::string text() const {
        return std::string(reinterpret_cast<const char*>(TextBuffer), residentState.textLength);
    }
    void expectText(const std::string& expected) const {
        EXPECT_EQ(text(), expected);
        // The byte after the text must be zero as well; a shorter section read over a longer one
        // would otherwise leave old text running on behind it.
        EXPECT_EQ(TextBuffer[residentState.textLength], 0);
    }
};

// The file has 30 bytes in five lines of 6. The first read takes 20, ending in "dd", and is cut
// back to 18 after the third line end. The second starts at 18 and gets 12 bytes, fewer than the
// 20 asked for, which marks the end: the file is closed and the third read opens it again from the
// start.
TEST_F(Reader, SectionsFollowEachOtherCutAfterTheirLastLineEndUntilTheEnd) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\neeee\r\n");
    session(reading("A.TXT"),
            {{{keys::altR},
              [this] {
                  expectText("aaaa\r\nbbbb\r\ncccc\r\n");
                  EXPECT_EQ(residentState.readPosition, 18u);
                  expectStatus(cleared);
                  expectMenuRow(1, "aaaa");
                  expectMenuRow(3, "cccc");
                  EXPECT_EQ(openFiles().size(), 1u);
              }},
             {{keys::altR},
              [this] {
                  expectText("dddd\r\neeee\r\n");
                  EXPECT_EQ(residentState.readPosition, 18u);  // not advanced by the end
                  expectStatus("End of file.");
                  expectMenuRow(1, "dddd");
                  expectMenuRow(3, "");
                  expectNothingOpen();
                  EXPECT_EQ(beepsSinceLastCheck(), 0);
              }},
             {{keys::altR}, [this] { expectMenuRow(1, "aaaa"); }}});
}

// The name ends at the first blank, so "A.TXT and more" still means A.TXT and the second read goes
// on at byte 18 with the last 6 bytes. Had it counted as a new name, the read would have failed or
// started over.
TEST_F(Reader, TextAfterABlankInTheFieldLeavesTheNameUnchanged) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    session(reading("A.TXT"),
            {{{keys::altR}, [this] { putReadField("A.TXT and more"); }},
             {{keys::altR}, [this] { expectText("dddd\r\n"); }}});
}

// The new name is the old one less its last letter, so a comparison that stopped at the end of the
// shorter name would take them for the same file and go on reading A.TXT.
TEST_F(Reader, AChangedNameClosesTheFileAndReadsTheNewOneFromItsStart) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    putHostFile("A.TX", "other\r\n");
    session(reading("A.TXT"),
            {{{keys::altR}, [this] { putReadField("A.TX"); }},
             {{keys::altR},
              [this] {
                  expectText("other\r\n");
                  EXPECT_STREQ(residentState.readFileName, "A.TX");
                  expectNothingOpen();  // read to its end
              }}});
}

// A read of 0 bytes is an end of file like any other short read: the text becomes empty, the rows
// are blanked and the file is closed. Because it is closed, the second key opens it afresh and
// finds the 5 bytes written in between.
TEST_F(Reader, AnEmptyFileShowsNothingAndTheEndOfFile) {
    putHostFile("EMPTY", "");
    session(reading("EMPTY"), {{{keys::altR}, [this] {
                                    expectText("");
                                    expectStatus("End of file.");
                                    for (uint8_t row = 1; row <= 3; ++row) expectMenuRow(row, "");
                                    EXPECT_EQ(residentState.readPosition, 0u);
                                    expectNothingOpen();
                                    putHostFile("EMPTY", "now\r\n");
                                }},
                               {{keys::altR}, [this] { expectText("now\r\n"); }}});
}

// Linux text and many DOS files end their lines with an LF alone.
TEST_F(Reader, AFileOfLinesEndedByLfAloneShowsOneLineARowAndPagesByThem) {
    // The 24 bytes fit in a section of 100, so one read reaches the end and the paging works on
    // text already in memory. The menu has three text rows, so Page Down brings up the fourth and
    // fifth lines and leaves the last row empty.
    putHostFile("UNIX.TXT", "one\ntwo\nthree\nfour\nfive\n");
    session(reading("UNIX.TXT", 100),
            {{{keys::altR},
              [this] {
                  expectStatus("End of file.");
                  expectMenuRow(1, "one");
                  expectMenuRow(2, "two");
                  expectMenuRow(3, "three");
              }},
             {{pageDown},
              [this] {
                  expectMenuRow(1, "four");
                  expectMenuRow(2, "five");
                  expectMenuRow(3, "");
              }}});
}

// A read that returns all 20 bytes cannot tell that the file ends there, so the status stays clear
// and the file stays open. Only the next read, which gets 0 bytes, finds the end and empties the
// text; the third then starts from the beginning.
TEST_F(Reader, AFileOfExactlyOneSectionIsKeptWholeThenEndsThenStartsOver) {
    const std::string whole = "123456789012345678\r\n";  // 20 bytes
    putHostFile("ONE", whole);
    session(reading("ONE"), {{{keys::altR},
                              [this, whole] {
                                  expectText(whole);
                                  expectStatus(cleared);
                              }},
                             {{keys::altR},
                              [this] {
                                  expectText("");
                                  expectStatus("End of file.");
                              }},
                             {{keys::altR}, [this, whole] { expectText(whole); }}});
}

// With sections of 20 bytes, firstSection is what remains of the first read after the cut, and
// secondSection is what the next read shows when it starts right behind that cut.
struct CutCase {
    const char* name;
    std::string file;
    std::string firstSection;
    std::string secondSection;
};

// Takes the sections and text checks from Reader and adds one file per case, so that all cases go
// through the same two read keys.
class SectionCut : public Reader, public ::testing::WithParamInterface<CutCase> {};

TEST_P(SectionCut, KeepsTheBytesUpToTheLastLineEndAndReadsTheRestNext) {
    const CutCase& c = GetParam();
    putHostFile("CUT", c.file);
    session(reading("CUT"), {{{keys::altR}, [this, c] { expectText(c.firstSection); }},
                             {{keys::altR}, [this, c] { expectText(c.secondSection); }}});
}

// How the cuts fall: 26 letters without a line end keep all 20 bytes and leave 6. The LF-only file
// has its sixth LF at byte 18, so "mn" is put back. Six bytes, 13 b's and a CR make 20, which
// leaves the LF outside the section, so the cut goes back to byte 6. An LF in byte 1 keeps that
// byte alone. In the last case the LF is byte 19, and only the "d" is put back.
INSTANTIATE_TEST_SUITE_P(
    Files, SectionCut,
    ::testing::Values(
        CutCase{"OneLongLineIsKeptWhole", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", "uvwxyz"},
        CutCase{"LinesEndedByLfAloneAreCutAfterTheLastLf", "ab\ncd\nef\ngh\nij\nkl\nmn\nop",
                "ab\ncd\nef\ngh\nij\nkl\n", "mn\nop"},
        CutCase{"ASectionEndingInCrLeavesItsLastLineForTheNext", "aaaa\r\n" + std::string(13, 'b') + "\r\nc",
                "aaaa\r\n", std::string(13, 'b') + "\r\nc"},
        CutCase{"AnLfInTheFirstByteEndsAnEmptyLine", "\n" + std::string(25, 'x'), "\n",
                std::string(20, 'x')},
        CutCase{"AnLfAloneAfterACrLfEndsTheSection", "ab\r\n" + std::string(14, 'c') + "\nd" + "tail",
                "ab\r\n" + std::string(14, 'c') + "\n", "dtail"}),
    [](const ::testing::TestParamInfo<CutCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The read key moves the view and the cursor back to the start of the text even when the read
// fails. The first step pages down and moves the cursor right so that both have somewhere to
// return from; the missing file then leaves the default text in place, shown from its top.
TEST_F(Reader, TheReadKeyShowsTheTextFromItsStartWhateverHappened) {
    putHostFile("A.TXT", "one\r\ntwo\r\n");
    session([] {}, {{{pageDown, support::keys::right, support::keys::right},
                     [this] { putReadField("MISSING"); }},
                    {{keys::altR},
                     [this] {
                         expectStatus("No such file");
                         EXPECT_EQ(residentState.viewPosition, 0);
                         expectMenuRow(1, "  Cursor up/down or PgUp/Dn to see this default text.");
                         expectCursorAt(1, 0);
                         putReadField("A.TXT");
                     }},
                    {{pageDown, keys::altR},
                     [this] {
                         // The Page Down before Alt-R again moves the view away first, this time
                         // ahead of a read that succeeds and replaces the text.
                         expectMenuRow(1, "one");
                         expectMenuRow(2, "two");
                         expectCursorAt(1, 0);
                         expectStatus("End of file.");
                         EXPECT_EQ(menuRowBytes(4).substr(31, 3), "INS");
                     }}});
}

// With nothing open the close key must leave no trace. The blank in the first column of the status
// area shows this, since a cleared area would have the line character in all 12 columns.
TEST_F(Reader, TheCloseKeyClosesAnOpenFileAndTheNextReadStartsOver) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    session(reading("A.TXT"), {{{support::keys::right, keys::altC},
                                [this] {
                                    // Nothing open: no text, no beep, the bottom row as drawn.
                                    EXPECT_EQ(statusArea(), " " + std::string(11, '\xCD'));
                                    EXPECT_EQ(beepsSinceLastCheck(), 0);
                                }},
                               {{keys::altR, support::keys::right, support::keys::right, keys::altC},
                                [this] {
                                    expectStatus("File closed.");
                                    expectNothingOpen();
                                    // The read put the cursor at column 0 and two presses of Right
                                    // took it to 2; closing the file moves neither the cursor nor
                                    // the text.
                                    expectCursorAt(1, 2);
                                    expectMenuRow(1, "aaaa");
                                }},
                               {{keys::altR}, [this] { expectText("aaaa\r\nbbbb\r\ncccc\r\n"); }}});
}

// Esc is typed by session itself after the last step, so the handle must be gone once it returns.
// The second pop-up does not set the READ field again and still reads A.TXT, from byte 0; with the
// old position of 18 it would show "dddd".
TEST_F(Reader, LeavingTheMenuClosesTheFileSoTheNextPopupStartsOver) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    session(reading("A.TXT"), {{{keys::altR}, [this] { EXPECT_EQ(openFiles().size(), 1u); }}});
    EXPECT_EQ(openFiles(), std::vector<std::string>{});
    session([] { residentState.sectionSize = 20; },
            {{{keys::altR}, [this] { expectText("aaaa\r\nbbbb\r\ncccc\r\n"); }}});
}

// A blank first column means an empty name. The open file is closed, but the stored name, the text
// and the position of 18 stay as they were, unlike after a failed open, which stores the new name
// and sets the position to 0.
TEST_F(Reader, AFieldStartingWithABlankIsNoSuchFileAndClosesAnOpenFile) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    session(reading("A.TXT"), {{{keys::altR}, [this] {
                                    putReadField(" A.TXT");
                                    beepsSinceLastCheck();
                                }},
                               {{keys::altR}, [this] {
                                    expectStatus("No such file");
                                    EXPECT_EQ(beepsSinceLastCheck(), 1);
                                    expectNothingOpen();
                                    expectText("aaaa\r\nbbbb\r\ncccc\r\n");
                                    EXPECT_STREQ(residentState.readFileName, "A.TXT");
                                    EXPECT_EQ(residentState.readPosition, 18u);
                                }}});
}

struct FailureCase {
    const char* name;
    uint16_t function;  // the DOS function that fails
    uint16_t code;
    std::string text;
};

// The first Alt-R always succeeds, so that there is a text and a position to compare with; the
// failure is arranged only for the second.
class ReadFailure : public Reader, public ::testing::WithParamInterface<FailureCase> {};

// Each failure shows its text with a beep, leaves nothing open, and keeps the text, its
// length and the position where they were.
TEST_P(ReadFailure, ShowsTheCodesTextAndLeavesNothingOpen) {
    const FailureCase& c = GetParam();
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
    session(reading("A.TXT"), {{{keys::altR},
                                [this, c] {
                                    machine.dos.failNext(c.function, c.code);
                                    beepsSinceLastCheck();
                                    // A.TXT is still open after its first section, so another
                                    // Alt-R would make no open call that could fail. A changed
                                    // name forces the old file to be closed and a new one opened.
                                    if (c.function == 0x3D) putReadField("B.TXT");
                                }},
                               {{keys::altR}, [this, c] {
                                    expectStatus(c.text);
                                    EXPECT_EQ(beepsSinceLastCheck(), 1);
                                    expectNothingOpen();
                                    expectText("aaaa\r\nbbbb\r\ncccc\r\n");
                                    // A new name has already set the position to 0 when its open
                                    // fails. A failed read keeps the 18 reached by the first
                                    // section.
                                    EXPECT_EQ(residentState.readPosition, c.function == 0x3D ? 0u : 18u);
                                }}});
}

// Codes 2 to 5 have texts of their own. Others show one character, the code plus 3Bh: 6 gives 41h,
// "A", and 32 gives 5Bh, "[". The texts are padded to 12 characters to cover the whole status
// area.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadFailure,
    ::testing::Values(FailureCase{"OpenFileNotFound", 0x3D, 2, "No such file"},
                      FailureCase{"OpenPathNotFound", 0x3D, 3, "No such path"},
                      FailureCase{"OpenNoHandle", 0x3D, 4, "No handle   "},
                      FailureCase{"OpenAccessDenied", 0x3D, 5, "Access lock "},
                      FailureCase{"OpenInvalidHandle", 0x3D, 6, "Gen.error A "},
                      FailureCase{"OpenSharingViolation", 0x3D, 32, "Gen.error [ "},
                      FailureCase{"ReadAccessDenied", 0x3F, 5, "Access lock "},
                      FailureCase{"ReadInvalidHandle", 0x3F, 6, "Gen.error A "}),
    [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The name is stored before the open is known to work, and it stays stored after the failure.
TEST_F(Reader, AFailedOpenKeepsTheNewNameWithThePositionAtZero) {
    session(reading("NOFILE.TXT"), {{{keys::altR}, [this] {
                                         expectStatus("No such file");
                                         EXPECT_STREQ(residentState.readFileName, "NOFILE.TXT");
                                         EXPECT_EQ(residentState.readPosition, 0u);
                                         expectNothingOpen();
                                     }}});
}

// The first step has no keys: its check runs as soon as the field is set, and makes the pointer
// move of the coming Alt-R fail. A file just opened already stands at byte 0, so the text still
// arrives whole, and its 12 bytes fall short of 20 and end the file.
TEST_F(Reader, AFailedPointerMoveIsIgnored) {
    putHostFile("A.TXT", "aaaa\r\nbbbb\r\n");
    session(reading("A.TXT"), {{{}, [this] { machine.dos.failNext(0x42, 6); }},
                               {{keys::altR}, [this] {
                                    expectText("aaaa\r\nbbbb\r\n");
                                    expectStatus("End of file.");
                                }}});
}

// A blank field fails without needing a file or an arranged DOS error, which leaves the option
// flag as the only thing that decides about the beep.
TEST_F(Reader, WithTheBeepOffAFailureIsSilent) {
    session([this] {
        residentState.OptionFlags[optBeep] = 0x0E;  // bit 0 clear
        putReadField(" ");
        beepsSinceLastCheck();
    },
            {{{keys::altR}, [this] {
                  expectStatus("No such file");
                  EXPECT_EQ(beepsSinceLastCheck(), 0);
              }}});
}

// A disk that is not ready must not end the foreground program: the read fails and says
// so, and the pop-up and the program go on.
TEST_F(Reader, ACriticalErrorFailsTheReadInsteadOfEndingTheForegroundProgram) {
    // The folder for D lies inside that of drive C, so the clean-up of the fixture removes it too.
    const auto otherDrive = drive / "d";
    std::filesystem::create_directories(otherDrive);
    machine.dos.mount('D', otherDrive);
    machine.dos.raiseCriticalErrors('D');
    const FarPointer dosHandler = machine.vector(0x24);
    session(reading("D:X.TXT"), {{{keys::altR}, [this] {
                                      expectStatus("Gen.error \x8E ");  // 83 + 3Bh, as 8 bits
                                      expectNothingOpen();
                                  }}});
    // The vector was noted before the pop-up, so equality here means that DOS has its own critical
    // error handler back after the failed read.
    EXPECT_EQ(machine.vector(0x24), dosHandler);
}

// Calls the reader without the menu, so SetUp installs nothing and the test itself supplies what
// the menu would: the section size and the name field.
class ReaderDirect : public FilesMachine {};

// The largest section in one DOS read: a read shortened by a byte ends the file there,
// where reads in pieces would have gone on for the rest.
TEST_F(ReaderDirect, AFortyThousandByteSectionIsReadWithOneDosRead) {
    std::string big;
    // Each line has 98 letters and a CR LF, so 401 lines make 40100 bytes, 100 more than a
    // section. Byte 40000 is a line end, so the full section is kept without a cut. 40000 is also
    // above 32767 and would turn negative in a signed 16-bit count.
    for (int line = 0; line < 401; ++line) big += std::string(98, char('a' + line % 26)) + "\r\n";
    putHostFile("BIG", big);
    struct Seen {
        uint16_t textLength;
        uint32_t readPosition;
        uint8_t fileFlags;
        std::string status;
    } whole{}, shortened{};
    // Copies the state at once, because closing the file and reading again overwrite it before the
    // expectations after the run are checked.
    const auto seen = [this] {
        return Seen{residentState.textLength, residentState.readPosition, residentState.fileFlags,
                    statusArea()};
    };
    machine.run(image::parlotex([&] {
        residentState.storageSize = residentState.sectionSize = 40000;
        // Three letters and 31 blanks fill the 34 columns of the field, at the same column 5 that
        // putReadField uses on the screen.
        const std::string field = "BIG" + std::string(31, ' ');
        std::copy(field.begin(), field.end(), residentState.NameRow + 5);
        readNextSection();
        whole = seen();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(TextBuffer), 40000), big.substr(0, 40000));
        // Closing makes the next read start at byte 0 again; going on from 40000 it would find
        // only the last 100 bytes.
        closeFiles();
        machine.dos.shortenNext(0x3F, 39999);
        readNextSection();
        shortened = seen();
    }));
    EXPECT_EQ(whole.textLength, 40000);
    EXPECT_EQ(whole.readPosition, 40000u);
    EXPECT_EQ(whole.fileFlags, readFileOpen);
    // The shortened section ends in a CR without its LF and still keeps all 39999 bytes: a short
    // read counts as the end of the file, where nothing is cut.
    EXPECT_EQ(shortened.textLength, 39999);
    EXPECT_EQ(shortened.fileFlags, 0);
    EXPECT_EQ(shortened.status, "End of file.");
}

}  // namespace
}  // namespace files
