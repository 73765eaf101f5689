// DOS names typed in the fields, on host folders: "\" is "/", a name without a drive is
// relative to the current directory, drive letters are folders, each component is the
// exact host name or else one that matches it ignoring case; the DOS error codes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/terminal/config/drives.h"
#include "platform/virtualpc/dos_kernel.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class HostNames : public ::testing::Test {
  protected:
    HostNames() {
        char pattern[] = "/tmp/parlotex-names-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (const char* folder : {"C/work/Sub/deep", "C/work/Mixed", "D/reports"}) fs::create_directories(root_ / folder);
        for (const char* file : {"C/work/notes.txt", "C/work/Mixed/Both.txt", "C/work/Mixed/both.txt",
                                 "C/work/Sub/deep/File.Markdown", "C/top.txt", "D/reports/q3.csv"})
            std::ofstream(root_ / file) << file;
        dos.setNameStyle(vpc::NameStyle::host);
        dos.mount('C', root_ / "C");
        dos.mount('D', root_ / "D");
        dos.setCurrentDrive('C');
        dos.setCurrentDirectory('C', "\\work");
    }
    ~HostNames() override { fs::remove_all(root_); }

    // What opening `name` reads: the host file's contents, or "error N".
    std::string opened(const char* name) {
        const DosResult open = dos.open(name, dosAccessRead);
        if (open.carry) return "error " + std::to_string(open.ax);
        char bytes[64];
        const DosResult got = dos.read(open.ax, bytes, sizeof bytes);
        dos.close(open.ax);
        return std::string(bytes, got.ax);
    }

    fs::path root_;
    vpc::DosKernel dos;
};

TEST_F(HostNames, NamesTypedInTheFieldsFindTheirHostFiles) {
    const struct {
        const char* typed;
        std::string reads;
    } cases[] = {
        {"notes.txt", "C/work/notes.txt"},                      // relative to the current directory
        {"NOTES.TXT", "C/work/notes.txt"},                      // no exact name: any case
        {"Mixed\\Both.txt", "C/work/Mixed/Both.txt"},          // the exact name first
        {"mixed\\both.txt", "C/work/Mixed/both.txt"},
        {"sub\\DEEP\\file.markdown", "C/work/Sub/deep/File.Markdown"},  // long names, every component
        {"sub/deep/File.Markdown", "C/work/Sub/deep/File.Markdown"},    // "/" as DOS takes it
        {"\\top.txt", "C/top.txt"},                             // from the drive's root
        {"..\\top.txt", "C/top.txt"},
        {"C:\\work\\notes.txt", "C/work/notes.txt"},
        {"d:\\REPORTS\\Q3.CSV", "D/reports/q3.csv"},          // another drive's folder
        {"missing.txt", "error 2"},                             // file not found
        {"nowhere\\notes.txt", "error 3"},                     // path not found
        {"notes.txt\\x", "error 3"},                           // a file is no directory
        {"E:\\x.txt", "error 3"},                              // a drive with no folder
        {"Sub", "error 5"},                                     // a directory is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(opened(c.typed), c.reads);
    }
}

TEST_F(HostNames, ANewFileGetsItsNameAsTyped) {
    const DosResult made = dos.create("sub\\Scratch Pad.Text", 0);
    ASSERT_FALSE(made.carry) << made.ax;
    dos.close(made.ax);
    EXPECT_TRUE(fs::exists(root_ / "C/work/Sub/Scratch Pad.Text"));
}

// A Linux host names its files in UTF-8; a name typed in code page 437 ("\x82" is é)
// finds and makes them so. A name already in UTF-8 (the child's folder) is taken as it is.
TEST_F(HostNames, CodePage437NamesAreUtf8NamesOnTheHost) {
    dos.setNameStyle(vpc::NameStyle::hostUtf8);
    fs::create_directories(root_ / "C/work/caf\xc3\xa9");
    std::ofstream(root_ / "C/work/caf\xc3\xa9/na\xc3\xafve.txt") << "naive";
    EXPECT_EQ(opened("caf\x82\\na\x8bve.txt"), "naive");
    EXPECT_EQ(opened("caf\xc3\xa9\\NA\x8bVE.TXT"), "naive");
    const DosResult made = dos.create("\x84\x94.txt", 0);  // äö
    ASSERT_FALSE(made.carry) << made.ax;
    dos.close(made.ax);
    EXPECT_TRUE(fs::exists(root_ / "C/work/\xc3\xa4\xc3\xb6.txt"));
    EXPECT_EQ(opened("notes.txt"), "C/work/notes.txt");
}

TEST(HostDrives, HostFoldersAsDosLocationsAndSearchPaths) {
    const std::map<char, fs::path> drives{{'C', "/"}, {'D', "/home/ann/dos"}};
    const struct {
        const char* host;
        char drive;
        const char* directory;
    } cases[] = {
        {"/", 'C', "\\"},
        {"/home/ann", 'C', "\\home\\ann"},
        {"/home/ann/dos", 'D', "\\"},                 // the drive closest to the folder
        {"/home/ann/dos/games/", 'D', "\\games"},
        {"/home/ann/dossier", 'C', "\\home\\ann\\dossier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto location = dosLocationOf(c.host, drives);
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(location->drive, c.drive);
        EXPECT_EQ(location->directory, c.directory);
    }
    EXPECT_EQ(dosSearchPath("/usr/bin:relative:/home/ann/dos/bin:", drives), "C:\\usr\\bin;D:\\bin");
    EXPECT_FALSE(dosLocationOf("/srv", {{'D', "/home"}}).has_value());
}

}  // namespace
}  // namespace host
