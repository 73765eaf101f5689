// Where the configuration file is looked for: the current directory, then the entries of
// the first "PATH=" of the environment, with the configPath each place gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config_machine.h"

namespace config {
namespace {

// Builds small file trees on two drives, runs the search with a given environment and checks what
// it leaves in the program's state. The files differ in speech device name, so the name found
// afterwards tells which file was read; "st" is the name expected when none was. All rows of the
// table share one machine, so drives, current drive and current directories are put back before a
// row's own set-up runs.
const std::string notFound = "I cannot find the PARLOTEX file. Defaults used.\r\n";

class SearchPlaces : public ConfigMachine {
  protected:
    // A file on `drive` whose speech device name tells which one was read.
    std::filesystem::path file(char drive, const std::string& folder, const std::string& mark) {
        // The path is relative to the host folder behind the drive, hence the forward slash: "CFG"
        // gives "CFG/PARLOTEX", and an empty folder the drive's root.
        const std::string relative = folder.empty() ? "PARLOTEX" : folder + "/PARLOTEX";
        return put(drive, relative, fileNamingDevice(mark));
    }
    void folder(char drive, const std::string& relative) {
        // Any letter other than 'C' lands on drive D.
        std::filesystem::create_directories((drive == 'C' ? driveC : driveD).path() / relative);
    }
};

TEST_F(SearchPlaces, EachPlaceGivesItsPathOrTheSearchEnds) {
    // A directory entry of 38 "\." parts, so that the candidates near the limit of
    // configPath (92 characters) are real paths.
    std::string dots;
    // A "\." part stays in the same directory, so the 76 characters added here lengthen the name
    // without changing the file it reaches.
    for (int i = 0; i < 38; ++i) dots += "\\.";
    // 7 characters of "D:\CFGA", 76 of dots and 9 of "\PARLOTEX" make the 92.
    const std::string longest = "D:\\CFGA" + dots;       // + "\PARLOTEX": 92 characters
    const std::string tooLong = "D:\\CFGAB" + dots;      // 93
    const struct {
        const char* what;
        std::function<void()> setUp;
        std::vector<std::string> environment;
        std::string configPath;  // "": not found
        const char* mark;
    } cases[] = {
        {"the current directory first, even when PATH names it",
         [&] { file('C', "", "root"); file('D', "CFG", "path"); },
         {"PATH=D:\\CFG;C:\\"}, "C:\\PARLOTEX", "root"},
        {"the current directory of the current drive",
         [&] {
             file('C', "UTIL/SUB", "sub");
             machine.dos.setCurrentDirectory('C', "\\UTIL\\SUB");
         },
         noPath, "C:\\UTIL\\SUB\\PARLOTEX", "sub"},
        {"another current drive",
         [&] {
             file('D', "CFG", "d");
             machine.dos.setCurrentDrive('D');
             machine.dos.setCurrentDirectory('D', "\\CFG");
         },
         noPath, "D:\\CFG\\PARLOTEX", "d"},
        {"the entries in order", [&] { file('D', "CFG", "path"); },
         {"PATH=C:\\DOS;E:\\GONE;D:\\CFG"}, "D:\\CFG\\PARLOTEX", "path"},
        {"an empty entry ends the search", [&] { file('D', "CFG", "path"); },
         {"PATH=C:\\DOS;;D:\\CFG"}, "", "st"},
        {"the entry before an empty one is tried", [&] { file('C', "DOS", "dos"); },
         {"PATH=C:\\DOS;;D:\\CFG"}, "C:\\DOS\\PARLOTEX", "dos"},
        {"a drive alone names its current directory",
         [&] {
             // The current directory D:\EMPTY has no file, so the search reaches "C:", which means
             // C:\SUB here. The expected path stays "C:PARLOTEX", with no directory or backslash
             // put in. The file in the root of D: would show up as "d-root" if that entry were
             // skipped.
             file('C', "SUB", "c-sub");
             file('D', "", "d-root");
             folder('D', "EMPTY");
             machine.dos.setCurrentDirectory('C', "\\SUB");
             machine.dos.setCurrentDrive('D');
             machine.dos.setCurrentDirectory('D', "\\EMPTY");
         },
         {"PATH=C:;D:\\"}, "C:PARLOTEX", "c-sub"},
        {"an entry ending in a backslash",
         [&] {
             // With nothing on C:, the second entry is reached. It already ends in a backslash, so
             // the expected path has just one before the name.
             file('D', "", "d-root");
             folder('D', "EMPTY");
             machine.dos.setCurrentDrive('D');
             machine.dos.setCurrentDirectory('D', "\\EMPTY");
         },
         {"PATH=C:;D:\\"}, "D:\\PARLOTEX", "d-root"},
        {"MYPATH= before PATH= ends in PATH= too",
         [&] { file('C', "DOS", "dos"); file('D', "CFG", "mine"); },
         {"MYPATH=D:\\CFG", "PATH=C:\\DOS"}, "D:\\CFG\\PARLOTEX", "mine"},
        {"PATH= inside another variable's value",
         [&] { file('C', "DOS", "dos"); file('D', "CFG", "inside"); },
         {"NOTE=SEE PATH=D:\\CFG", "PATH=C:\\DOS"}, "D:\\CFG\\PARLOTEX", "inside"},
        {"only upper case counts",
         [&] { file('C', "DOS", "dos"); file('D', "CFG", "lower"); },
         {"path=D:\\CFG", "PATH=C:\\DOS"}, "C:\\DOS\\PARLOTEX", "dos"},
        {"only the first PATH= is searched", [&] { file('D', "CFG", "second"); },
         {"PATH=C:\\DOS", "XPATH=D:\\CFG"}, "", "st"},
        {"an empty PATH", [&] { file('D', "CFG", "path"); }, {"PATH="}, "", "st"},
        {"no PATH at all", [&] { file('D', "CFG", "path"); }, noPath, "", "st"},
        {"a read-only file here counts as none",
         [&] {
             vpc::testing::makeReadOnly(file('C', "", "read-only"));
             file('D', "CFG", "path");
         },
         {"PATH=D:\\CFG"}, "D:\\CFG\\PARLOTEX", "path"},
        {"a read-only file along PATH counts as none",
         [&] {
             vpc::testing::makeReadOnly(file('D', "CFG", "read-only"));
             file('C', "DOS", "dos");
         },
         {"PATH=D:\\CFG;C:\\DOS"}, "C:\\DOS\\PARLOTEX", "dos"},
        {"a directory of that name counts as none",
         [&] {
             folder('C', "PARLOTEX");
             file('D', "CFG", "path");
         },
         {"PATH=D:\\CFG"}, "D:\\CFG\\PARLOTEX", "path"},
        {"a candidate longer than configPath is passed over",
         [&] {
             file('D', "CFGAB", "too-long");
             // Cut to 92 characters, the 93-character candidate loses its final X and would name
             // this file, giving the mark "cut".
             put('D', "CFGAB/PARLOTE", fileNamingDevice("cut"));  // what a cut name would open
             file('D', "CFGA", "longest");
         },
         {"PATH=" + tooLong + ";" + longest}, longest + "\\PARLOTEX", "longest"},
    };
    // Holds the character count above to its limit. It looks at the last row, so the longest path
    // has to stay last in the table.
    ASSERT_EQ(cases[std::size(cases) - 1].configPath.size(), 92u);
    for (const auto& c : cases) {
        // remove_all deletes the drive's root folder as well, so both roots are created again
        // before files are put there.
        std::filesystem::remove_all(driveC.path());
        std::filesystem::remove_all(driveD.path());
        std::filesystem::create_directories(driveC.path());
        std::filesystem::create_directories(driveD.path());
        machine.dos.setCurrentDrive('C');
        machine.dos.setCurrentDirectory('C', "\\");
        machine.dos.setCurrentDirectory('D', "\\");
        // Runs after the reset, because several rows change the current drive or directory
        // themselves.
        c.setUp();
        const Search result = search(c.environment);
        EXPECT_TRUE(result.returned) << c.what << ": " << result.program.output;
        EXPECT_EQ(result.program.exitCode, 0) << c.what;
        EXPECT_STREQ(result.state.speechDeviceName, c.mark) << c.what;
        EXPECT_EQ(result.program.output, c.configPath.empty() ? notFound : "") << c.what;
        // After a search that finds nothing, configPath is expected to hold the bare file name.
        EXPECT_EQ(result.state.configPath, c.configPath.empty() ? "PARLOTEX" : c.configPath)
            << c.what;
        // Text written past the end of configPath would change this string.
        EXPECT_STREQ(result.state.idString, "PARLOTEX v1.0") << c.what << ": the field after it";
    }
}

}  // namespace
}  // namespace config
