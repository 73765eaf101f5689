// Names typed in the fields as a Linux user types them: "~" and "$HOME" for the home
// folder, and blanks inside a name, where the machine's names may hold them.
#include <gtest/gtest.h>

#include <cstring>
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

TEST(TypedNames, ABlankEndsANameOnDosAndOnlyTheBlanksAfterItOnLinux) {
    const struct {
        const char* field;
        const char* dosName;
        const char* linuxName;
    } cases[] = {
        {"my notes.txt", "my", "my notes.txt"},
        {"notes.txt   more", "notes.txt", "notes.txt   more"},
        {"a", "a", "a"},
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
        EXPECT_STREQ(name, c.linuxName);
    }
}

}  // namespace
}  // namespace host
