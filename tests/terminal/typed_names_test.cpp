// Names typed in the fields as a Linux user types them: "~" and "$HOME" for the home
// folder, and blanks inside a name, where the machine's names may hold them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <string>

#include "host/terminal/config/drives.h"
#include "output/name_fields.h"
#include "platform/virtualpc/machine.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(TypedNames, TheHomeFolderIsItsDriveAndFolderAndNothingElseIsExpanded) {
    const std::map<char, fs::path> drives{{'C', "/"}, {'H', "/home/ann"}};
    const struct {
        const char* typed;
        const char* home;
        const char* dosName;  // nullptr: read as typed
    } cases[] = {
        {"~\\notes\\h.txt", "/home/bob", "C:\\home\\bob\\notes\\h.txt"},
        {"~/notes/h.txt", "/home/bob", "C:\\home\\bob/notes/h.txt"},  // DOS takes either
        {"$HOME\\h.txt", "/home/bob", "C:\\home\\bob\\h.txt"},
        {"${HOME}\\h.txt", "/home/ann/work", "H:\\work\\h.txt"},
        {"~\\h.txt", "/home/ann", "H:\\h.txt"},  // the drive closest to the home
        {"~", "/home/ann", "H:\\"},
        {"~\\h.txt", "/", "C:\\h.txt"},
        {"~ann\\h.txt", "/home/ann", nullptr},  // another user's home is a plain name
        {"$HOMEWORK.txt", "/home/ann", nullptr},
        {"$USER.txt", "/home/ann", nullptr},
        {"$(rm -rf x)", "/home/ann", nullptr},
        {"notes\\~\\h.txt", "/home/ann", nullptr},
        {"~\\h.txt", "", nullptr},  // no home known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto name = homeDosName(c.typed, c.home, drives);
        if (c.dosName == nullptr) {
            EXPECT_FALSE(name.has_value()) << *name;
        } else {
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(*name, c.dosName);
        }
    }
    EXPECT_FALSE(homeDosName("~\\h.txt", "/srv/ann", {{'D', "/home"}}).has_value());  // on no drive
}

// The field's name as the system takes it; on Linux the DOS kernel passes over the
// blanks at its end (the tmux tests open such names).
TEST(TypedNames, ABlankEndsANameOnDosAndOnlyAControlByteOrTheFieldsEndOnLinux) {
    const std::string blanks(34, ' ');
    const struct {
        const char* field;
        const char* dosName;
        std::string linuxName;
    } cases[] = {
        {"my notes.txt", "my", "my notes.txt" + blanks.substr(12)},
        {"notes.txt   more", "notes.txt", "notes.txt   more" + blanks.substr(16)},
        {"a\tb", "a", "a"},  // a control byte ends it everywhere
        {"abcdefghijabcdefghijabcdefghijabcd", "abcdefghijabcdefghijabcdefghijabcd",
         "abcdefghijabcdefghijabcdefghijabcd"},
    };
    vpc::Machine machine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        uint8_t field[nameFieldLength];
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, c.field, std::strlen(c.field));
        char name[nameFieldLength + 1];
        machine.dos.setNameStyle(vpc::NameStyle::dos);
        copyFieldName(field, name);
        EXPECT_STREQ(name, c.dosName);
        machine.dos.setNameStyle(vpc::NameStyle::hostUtf8);
        copyFieldName(field, name);
        EXPECT_EQ(name, c.linuxName);
    }
}

TEST(TypedNames, TheHostsDosKernelPassesOverTheBlanksAtANamesEnd) {
    char pattern[] = "/tmp/parlotex-typed-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    std::ofstream(root / "my notes.txt") << "notes";
    vpc::Machine machine;
    machine.dos.mount('C', root);
    machine.dos.setNameStyle(vpc::NameStyle::hostUtf8);
    const DosResult opened = machine.dos.open("C:\\my notes.txt     ", dosAccessRead);
    EXPECT_FALSE(opened.carry);
    machine.dos.setNameStyle(vpc::NameStyle::dos);  // DOS takes no such name at all
    EXPECT_TRUE(machine.dos.open("C:\\my notes.txt     ", dosAccessRead).carry);
    fs::remove_all(root);
}

}  // namespace
}  // namespace host
