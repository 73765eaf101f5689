// DOS names on host folders: 8.3 truncation, case-insensitive lookup, what DOS cannot
// see, and paths relative to the current directory.
#include <gtest/gtest.h>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

namespace fs = std::filesystem;

// The fixture fills drive C: with host names that fit 8.3 in various cases and some that do not,
// and the tests reach them through DOS names. Most lookups go through contentsOf, which turns a
// result into the file's contents or "error N", so that finding the wrong file shows up as well as
// finding none. The later tests set a current directory, create files and check which host entry
// or full DOS name results.
class DosNames : public DosKernelTest {
  protected:
    void SetUp() override {
        putFile("Mixed.Txt", "mixed");
        putFile("FILENAME.EXT", "cut");
        putFile("ABCDEFGH.TXT", "eight");
        putFile("longfilename.txt", "invisible");
        putFile("two.dots.txt", "invisible");
        fs::create_directories(onDisk("Sub/Deeper"));
        putFile("Sub/Inner.txt", "inner");
        putFile("Sub/Deeper/Leaf", "leaf");
    }

    std::string contentsOf(const char* name) {
        const DosResult result = dos.open(name, dosAccessRead);
        // AX is an error code when carry is set and a handle otherwise, so carry has to be tested
        // before AX is used.
        if (result.carry) return "error " + std::to_string(result.ax);
        const std::string bytes = readAll(result.ax);
        // Closing keeps the long table of names from using up the process's handles.
        dos.close(result.ax);
        return bytes;
    }
};

TEST_F(DosNames, NamesAreFoldedToUpperCaseAndCutTo8Dot3) {
    // Base names are cut to 8 characters and extensions to 3 before the search: ABCDEFGHIJ.TXT
    // becomes ABCDEFGH.TXT, and FILENAME.EXTRA becomes FILENAME.EXT.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"MIXED.TXT", "mixed"},
        {"mixed.txt", "mixed"},
        {"C:mIxEd.tXt", "mixed"},
        {"FILENAME.EXTRA", "cut"},
        {"filename.extension", "cut"},
        {"ABCDEFGHIJ.TXT", "eight"},
        {"abcdefghijk.txtx", "eight"},
        {"sub\\inner.txt", "inner"},
        {"C:/SUB/INNER.TXT", "inner"},
        {"\\SUB\\DEEPER\\LEAF", "leaf"},
        {"SUB\\.\\DEEPER\\..\\INNER.TXT", "inner"},
        {"SUB\\DEEPER\\..\\..\\MIXED.TXT", "mixed"},
        {"NOSUCH\\..\\MIXED.TXT", "mixed"},  // DOS folds ".." before it searches
        {"LONGFILENAME.TXT", "error 2"},     // cut to LONGFILE.TXT, which is not there
        {"LONGFILE.TXT", "error 2"},         // a host name that is not 8.3 is invisible
        {"TWO.DOT", "error 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contentsOf(c.name), c.expected) << c.name;
    }
}

TEST_F(DosNames, NamesAreRelativeToTheDrivesCurrentDirectory) {
    dos.setCurrentDirectory('C', "\\sub\\deeper");
    EXPECT_EQ(contentsOf("LEAF"), "leaf");
    EXPECT_EQ(contentsOf("..\\INNER.TXT"), "inner");
    EXPECT_EQ(contentsOf("C:LEAF"), "leaf");
    EXPECT_EQ(contentsOf("\\MIXED.TXT"), "mixed");
    EXPECT_EQ(contentsOf("C:\\MIXED.TXT"), "mixed");
    // The file exists in the root only; a name without a path is not searched for in parent
    // directories.
    EXPECT_EQ(contentsOf("MIXED.TXT"), "error 2");

    char path[64];
    ASSERT_FALSE(dos.currentDirectory(0, path).carry);
    // The path comes back in upper case, without drive letter or leading backslash.
    EXPECT_STREQ(path, "SUB\\DEEPER");
}

TEST_F(DosNames, NewFilesGetUpperCase8Dot3HostNames) {
    const uint16_t handle = createOk("sub\\newfile.textfile");
    EXPECT_EQ(writeText(handle, "new"), 3);
    ASSERT_FALSE(dos.close(handle).carry);
    // The existing folder keeps its host spelling, Sub, while the new name is folded and its
    // extension cut from textfile to TEX.
    EXPECT_EQ(readHostFile(onDisk("Sub/NEWFILE.TEX")), "new");
    EXPECT_EQ(dos.hostPath("SUB\\NEWFILE.TEX"), onDisk("Sub/NEWFILE.TEX"));
    EXPECT_EQ(contentsOf("Sub\\NewFile.Tex"), "new");
}

TEST_F(DosNames, CreateReusesTheExistingHostEntryWhateverItsCase) {
    const uint16_t handle = createOk("MIXED.TXT");
    EXPECT_EQ(writeText(handle, "again"), 5);
    dos.close(handle);
    EXPECT_EQ(readHostFile(onDisk("Mixed.Txt")), "again");
    // A host that ignores case finds Mixed.Txt under both spellings, so only a second, different
    // file counts as a failure.
    EXPECT_FALSE(fs::exists(onDisk("MIXED.TXT")) && !fs::equivalent(onDisk("MIXED.TXT"),
                                                                    onDisk("Mixed.Txt")));
}

TEST_F(DosNames, OpenFileNamesAreFullUpperCaseDosNames) {
    dos.setCurrentDirectory('C', "\\SUB");
    openOk("inner.txt", dosAccessRead);
    openOk("..\\mixed.txt", dosAccessRead);
    openOk("nul", dosAccessWrite);
    EXPECT_EQ(dos.openFileNames(0),
              (std::vector<std::string>{"C:\\SUB\\INNER.TXT", "C:\\MIXED.TXT", "NUL"}));
}

}  // namespace
}  // namespace vpc::testing
