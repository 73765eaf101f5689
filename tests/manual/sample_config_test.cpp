// The sample configuration file that ships with PARLOTEX (docs/PARLOTEX) sets every field
// to its built-in default: found and parsed on the virtual PC, in the current directory
// and along PATH, as shipped with CR LF and saved by an editor with LF alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/resident_state.h"
#include "install/config_file.h"
#include "tests/manual/manual_examples.h"
#include "tests/support/parlotex_machine.h"

namespace {

namespace fs = std::filesystem;

struct Placement {
    const char* name;
    const char* folder;          // on drive C:, "" for the root
    const char* pathVariable;    // the environment's PATH
    const char* configPath;      // what the search must record
    bool lineFeedsOnly;
};

const Placement placements[] = {
    {"CurrentDirectory", "", "PATH=C:\\DOS", "C:\\PARLOTEX", false},
    {"AlongPath", "UTIL", "PATH=C:\\DOS;C:\\UTIL", "C:\\UTIL\\PARLOTEX", false},
    {"LineFeedsOnly", "", "PATH=C:\\DOS", "C:\\PARLOTEX", true},
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class SampleConfigurationFile : public ::testing::TestWithParam<Placement> {
  protected:
    SampleConfigurationFile()
        : drive(fs::temp_directory_path() /
                ("parlotex-sample-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(drive / "DOS");
        machine.dos.mount('C', drive);
        machine.dos.setCurrentDrive('C');
    }
    ~SampleConfigurationFile() override { fs::remove_all(drive); }

    fs::path drive;
    vpc::Machine machine;
};

std::string withLineFeedsOnly(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// Fields the file sets, scrambled first so that only the parse can put the defaults back.
void scrambleConfiguredFields() {
    std::memset(residentState.OptionFlags, 0x0F, sizeof residentState.OptionFlags);
    std::memset(residentState.KeyTable, 0xEE, sizeof residentState.KeyTable);
    std::memset(residentState.speechDeviceName, 'x', sizeof residentState.speechDeviceName - 1);
    std::memset(residentState.speechControlStrings, 0x07, sizeof residentState.speechControlStrings);
}

TEST_P(SampleConfigurationFile, GivesExactlyTheBuiltInDefaults) {
    const Placement& placement = GetParam();
    std::string sample = manual::readFile(manual::sourceFolder() / "docs" / "PARLOTEX");
    if (placement.lineFeedsOnly) sample = withLineFeedsOnly(sample);
    fs::create_directories(drive / placement.folder);
    std::ofstream(drive / placement.folder / "PARLOTEX", std::ios::binary) << sample;

    ResidentState after;
    const vpc::ProgramOutcome outcome = machine.run(
        image::parlotex([&] {
            scrambleConfiguredFields();
            findConfigFile();
            after = residentState;
        }),
        "", {placement.pathVariable});

    ASSERT_EQ(outcome.how, vpc::ProgramEnd::exited);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "") << "the file was not taken";
    EXPECT_STREQ(after.configPath, placement.configPath);
    const ResidentState defaults;
    EXPECT_EQ(0, std::memcmp(after.OptionFlags, defaults.OptionFlags, sizeof defaults.OptionFlags));
    EXPECT_EQ(0, std::memcmp(after.KeyTable, defaults.KeyTable, sizeof defaults.KeyTable));
    EXPECT_EQ(0, std::memcmp(after.speechDeviceName, defaults.speechDeviceName,
                             sizeof defaults.speechDeviceName));
    EXPECT_EQ(0, std::memcmp(after.speechControlStrings, defaults.speechControlStrings,
                             sizeof defaults.speechControlStrings));
    // What the command line sets stays untouched.
    EXPECT_EQ(after.hotKey, defaults.hotKey);
    EXPECT_EQ(after.menuTopRow, defaults.menuTopRow);
    EXPECT_EQ(after.menuAttribute, defaults.menuAttribute);
    EXPECT_EQ(after.talkTopRow, defaults.talkTopRow);
    EXPECT_EQ(after.talkBottomRow, defaults.talkBottomRow);
}

INSTANTIATE_TEST_SUITE_P(Shipped, SampleConfigurationFile, ::testing::ValuesIn(placements),
                         [](const auto& placement) { return std::string(placement.param.name); });

}  // namespace
